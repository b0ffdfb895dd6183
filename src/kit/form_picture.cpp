/*
 * Turns a picture string into per-column literals and per-position input slots, and decides what a
 * slot accepts and stores. ParsePicture reads an optional leading !...! mode group, quoted literal
 * runs, slot letters and other literal characters, and stops at kMaxFieldColumns columns. Fits
 * tests a character against a slot, and Convert applies the case rules only after Fits accepts it.
 */
#include "kit/form_picture.h"

namespace kit::form {

namespace {

bool IsLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}
char Upper(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}
char Lower(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool SlotFor(char p, Slot* slot) {
  switch (p) {
    case 'M':
      *slot = Slot::kWordCase;
      return true;
    case 'U':
      *slot = Slot::kUpper;
      return true;
    case 'A':
      *slot = Slot::kLetter;
      return true;
    case 'X':
      *slot = Slot::kLetterDigit;
      return true;
    case '#':
      *slot = Slot::kDigit;
      return true;
    case '*':
      *slot = Slot::kPrintable;
      return true;
    default:
      return false;
  }
}

}  // namespace

Picture ParsePicture(const char* picture) {
  Picture pic;
  if (picture == nullptr) return pic;
  const char* p = picture;
  if (*p == '!') {
    const char* close = p + 1;
    while (*close != '\0' && *close != '!') ++close;
    // An unclosed group is no mode group; the ! then parses as a literal below.
    if (*close == '!') {
      for (const char* m = p + 1; m < close; ++m)
        if (*m == 'E' || *m == 'e') pic.escapeOff = true;
      p = close + 1;
    }
  }
  auto full = [&] { return static_cast<int>(pic.columns.size()) >= kMaxFieldColumns; };
  while (*p != '\0' && !full()) {
    if (*p == '\'') {
      // Quoted characters become literal columns; an unterminated quote runs to the end of the
      // string.
      for (++p; *p != '\0' && *p != '\'' && !full(); ++p) pic.columns.push_back(*p);
      if (*p == '\'') ++p;
      continue;
    }
    Slot slot;
    if (SlotFor(*p, &slot)) {
      // Example: "##'-'##" gives columns 0, 0, '-', 0, 0 and slotColumn 0, 1, 3, 4.
      pic.slotColumn.push_back(static_cast<int>(pic.columns.size()));
      pic.slots.push_back(slot);
      pic.columns.push_back('\0');
    } else {
      pic.columns.push_back(*p);
    }
    ++p;
  }
  return pic;
}

bool Fits(Slot slot, char ch) {
  switch (slot) {
    case Slot::kWordCase:
    case Slot::kUpper:
    case Slot::kLetter:
      return ch == ' ' || IsLetter(ch);
    case Slot::kLetterDigit:
      return ch == ' ' || IsLetter(ch) || IsDigit(ch);
    // Digit slots are the only kind that refuse a blank.
    case Slot::kDigit:
      return IsDigit(ch);
    case Slot::kPrintable:
      return ch >= 32 && ch <= 126;
  }
  return false;
}

char Convert(Slot slot, char ch, bool startOfWord) {
  if (!Fits(slot, ch)) return 0;
  if (slot == Slot::kUpper) return Upper(ch);
  // Example: kWordCase turns 'j' at a word start into 'J' and 'O' elsewhere into 'o'.
  if (slot == Slot::kWordCase) return startOfWord ? Upper(ch) : Lower(ch);
  return ch;
}

}  // namespace kit::form
