#pragma once
// One entry field of a form: where it stands, its picture, its hooks, and
// the text being edited. The text always holds exactly width() characters,
// blank-padded, then a terminator; hooks reach it through CurrentFieldText
// and may write any shorter text into it, which Normalize() pads again.

#include <array>
#include <cstdint>

#include "kit/form_picture.h"
#include "kit/kit.h"

namespace kit::form {

// Room behind CurrentFieldText: more than any field is wide, so that a hook
// writing a whole record field into a narrower display cannot run past it.
inline constexpr int kTextCapacity = 256;

struct Field {
  int row = 0, col = 0;
  char* buffer = nullptr;  // holds at least width() + 1 characters
  Picture picture;
  unsigned options = 0;
  int number = 0;
  Hook entry = nullptr;
  Hook exit = nullptr;
  std::array<char, kTextCapacity> text{};
  bool changed = false;  // a key has changed the text since the form started

  int width() const { return picture.width(); }
  char* data() { return text.data(); }

  // Takes the buffer's text (at most width() characters), blank-padded.
  void Load();
  // Pads whatever a hook left in the text back to width() characters.
  void Normalize();
  // Moves the text left over its leading blanks.
  void LeftJustify();
  // The first position whose character the picture does not accept, or -1.
  // Blanks after the last character are empty positions, not characters.
  int FirstMisfit() const;
  // Copies the text into the buffer, trailing blanks cut when the options say.
  void Store() const;

  // Editing at a position; each returns whether the text changed.
  bool DeleteRange(int from, int to);  // [from, to), the rest moves left
  bool InsertAt(int pos, char ch);     // refused when the last position is taken
  bool BlankFrom(int pos);

  // Where the cursor goes for End, Ctrl+Right and Ctrl+Left.
  int EndPosition() const;
  int NextWordStart(int pos) const;
  int PreviousWordStart(int pos) const;
};

}  // namespace kit::form
