#pragma once
// Picture strings of entry fields. A picture lists what each position of a
// field accepts:
//   "!E!"  mode group at the start; E turns Escape off for the field
//   M      letter or blank; upper case at the start of a word, lower elsewhere
//   U      letter or blank, stored in upper case
//   A      letter or blank, stored as typed
//   X      letter, digit or blank, stored as typed
//   #      digit only
//   *      any printable character (32 to 126)
//   '...'  literal text shown in the field; the cursor steps over it and it
//          is not stored
// Any other picture character stands for itself as a literal.

#include <cstdint>
#include <vector>

namespace kit::form {

// The longest field the kit shows: one screen line.
inline constexpr int kMaxFieldColumns = 80;

enum class Slot : uint8_t { kWordCase, kUpper, kLetter, kLetterDigit, kDigit, kPrintable };

struct Picture {
  bool escapeOff = false;
  // Every column of the field: the literal character, or 0 for an input slot.
  std::vector<char> columns;
  // For each input position: what it accepts and the column it stands in.
  std::vector<Slot> slots;
  std::vector<int> slotColumn;

  int width() const { return static_cast<int>(slots.size()); }
};

Picture ParsePicture(const char* picture);

// The character to store when ch is typed into a position of this kind, or 0
// when the position refuses it. startOfWord: the position is the first of the
// field or follows a blank (matters for M only).
char Convert(Slot slot, char ch, bool startOfWord);

// Whether ch may stand in a position of this kind (case is not examined).
bool Fits(Slot slot, char ch);

}  // namespace kit::form
