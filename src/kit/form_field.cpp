/*
 * Keeps a field's edit text at exactly width() characters plus a terminator while it passes
 * between the caller's buffer and the editor. Load fills the text from the buffer, the editing
 * methods shift and blank inside it without changing its length, Normalize pads it again after a
 * hook writes shorter text, and Store copies it back. The cursor helpers only read the text.
 */
#include "kit/form_field.h"

#include <cstring>

namespace kit::form {

void Field::Load() {
  int w = width();
  int n = 0;
  // Stops at width() characters or the terminator, so a longer buffer is cut and a null one loads
  // as all blanks.
  if (buffer != nullptr)
    while (n < w && buffer[n] != '\0') ++n;
  if (n > 0) std::memcpy(text.data(), buffer, static_cast<size_t>(n));
  std::memset(text.data() + n, ' ', static_cast<size_t>(w - n));
  text[static_cast<size_t>(w)] = '\0';
}

void Field::Normalize() {
  int w = width();
  int n = 0;
  while (n < w && text[static_cast<size_t>(n)] != '\0') ++n;
  std::memset(text.data() + n, ' ', static_cast<size_t>(w - n));
  text[static_cast<size_t>(w)] = '\0';
}

void Field::LeftJustify() {
  int w = width();
  int lead = 0;
  while (lead < w && text[static_cast<size_t>(lead)] == ' ') ++lead;
  // Nothing moves without leading blanks, and an all-blank field stays as it is.
  if (lead == 0 || lead == w) return;
  std::memmove(text.data(), text.data() + lead, static_cast<size_t>(w - lead));
  // Example: width 5, "  ab " has lead 2; "ab " moves to the front and the last two positions are
  // blanked, giving "ab   ".
  std::memset(text.data() + w - lead, ' ', static_cast<size_t>(lead));
}

int Field::FirstMisfit() const {
  int last = width() - 1;
  while (last >= 0 && text[static_cast<size_t>(last)] == ' ') --last;
  for (int i = 0; i <= last; ++i)
    if (!Fits(picture.slots[static_cast<size_t>(i)], text[static_cast<size_t>(i)])) return i;
  return -1;
}

void Field::Store() const {
  if (buffer == nullptr) return;
  int n = width();
  if (options & kFieldCutTrailing)
    while (n > 0 && text[static_cast<size_t>(n - 1)] == ' ') --n;
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
}

bool Field::DeleteRange(int from, int to) {
  int w = width();
  if (from < 0) from = 0;
  if (to > w) to = w;
  if (from >= to) return false;
  bool differs = false;
  // Runs to the end so every later character moves left by to - from and the freed tail fills with
  // blanks; differs stays false when nothing actually changed.
  for (int i = from; i < w; ++i) {
    int src = i + (to - from);
    char ch = src < w ? text[static_cast<size_t>(src)] : ' ';
    if (text[static_cast<size_t>(i)] != ch) differs = true;
    text[static_cast<size_t>(i)] = ch;
  }
  return differs;
}

bool Field::InsertAt(int pos, char ch) {
  int w = width();
  // Refused when the last position holds a character, since the shift right would push it out.
  if (pos < 0 || pos >= w || text[static_cast<size_t>(w - 1)] != ' ') return false;
  std::memmove(text.data() + pos + 1, text.data() + pos, static_cast<size_t>(w - 1 - pos));
  text[static_cast<size_t>(pos)] = ch;
  return true;
}

bool Field::BlankFrom(int pos) {
  bool differs = false;
  for (int i = pos < 0 ? 0 : pos; i < width(); ++i) {
    if (text[static_cast<size_t>(i)] != ' ') differs = true;
    text[static_cast<size_t>(i)] = ' ';
  }
  return differs;
}

int Field::EndPosition() const {
  int n = width();
  while (n > 0 && text[static_cast<size_t>(n - 1)] == ' ') --n;
  // One past the last character, held inside the field: "ab   " gives 2, a full field gives
  // width() - 1.
  return n < width() ? n : width() - 1;
}

int Field::NextWordStart(int pos) const {
  int w = width();
  int p = pos;
  while (p < w && text[static_cast<size_t>(p)] != ' ') ++p;
  while (p < w && text[static_cast<size_t>(p)] == ' ') ++p;
  return p;  // w when no word follows
}

int Field::PreviousWordStart(int pos) const {
  int p = pos;
  while (p > 0 && text[static_cast<size_t>(p - 1)] == ' ') --p;
  while (p > 0 && text[static_cast<size_t>(p - 1)] != ' ') --p;
  return p;
}

}  // namespace kit::form
