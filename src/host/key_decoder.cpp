/*
 * Turns characters into BIOS key codes (scan code x 256 + character) from a table of US keyboard
 * rows, in which the nth character of a row has the scan code firstScan + n. DecodeKey sends
 * control characters to FromControl and printable ASCII through ScanCodeOf. Alt-prefixed letters
 * and digits become codes with a scan code and no character. Anything above 7Eh is encoded through
 * code page 437 and gets scan code 0.
 */
#include "host/key_decoder.h"

#include <cstring>

#include "codec/cp437.h"
#include "pc/key_codes.h"

namespace host {

namespace {

namespace key = pc::key;

// Scan codes of the unshifted and the shifted characters, row by row of a
// US keyboard.
struct KeyRow {
  uint8_t firstScan;
  const char* plain;
  const char* shifted;
};

// Scan codes in a row are consecutive: 'w' is at index 1 of the row starting at 10h, so its scan
// code is 11h.
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

constexpr uint16_t Bios(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

DecodedKey Make(uint16_t code, bool shift = false) {
  return DecodedKey{code, shift};
}

DecodedKey FromControl(uint32_t c) {
  switch (c) {
    case 8:
      return Make(key::kCtrlBackspace);  // terminals send ^H for Ctrl+Backspace
    case 9:
      return Make(key::kTab);
    case 10:
      return Make(key::kCtrlEnter);  // ^J
    case 13:
      return Make(key::kEnter);
    case 27:
      return Make(key::kEscape);
    case 127:
      return Make(key::kBackspace);
    default:
      break;
  }
  // Ctrl+letter arrives as 1-26 and keeps that byte as its character, with the letter's scan code:
  // 3 is 'c', scan 2Eh, code 2E03h.
  if (c >= 1 && c <= 26) {
    bool unused = false;
    uint8_t scan = ScanCodeOf(static_cast<char>('a' + c - 1), &unused);
    return Make(Bios(scan, static_cast<uint8_t>(c)));
  }
  return Make(0);
}

}  // namespace

uint8_t ScanCodeOf(char ch, bool* shifted) {
  *shifted = false;
  if (ch == ' ') return 0x39;
  for (const KeyRow& row : kRows) {
    // The '\0' test is needed because strchr also finds the string's terminator, which would give
    // '\0' the scan code just past the row.
    if (const char* p = std::strchr(row.plain, ch); p != nullptr && ch != '\0')
      return static_cast<uint8_t>(row.firstScan + (p - row.plain));
    if (const char* p = std::strchr(row.shifted, ch); p != nullptr && ch != '\0') {
      *shifted = true;
      return static_cast<uint8_t>(row.firstScan + (p - row.shifted));
    }
  }
  return 0;
}

char ShiftedOf(char ch) {
  for (const KeyRow& row : kRows)
    if (const char* p = std::strchr(row.plain, ch); p != nullptr && ch != '\0')
      return row.shifted[p - row.plain];
  return ch;
}

DecodedKey DecodeKey(uint32_t value, bool alt) {
  if (alt) {
    // Alt+letter and Alt+digit carry only a scan code.
    if (value >= 'a' && value <= 'z') value -= 'a' - 'A';
    // Alt+1 to Alt+9 use scan codes 78h-80h, and Alt+0 uses 81h: Alt+3 gives 7A00h.
    if (value >= '1' && value <= '9')
      return Make(Bios(static_cast<uint8_t>(0x78 + value - '1'), 0));
    if (value == '0') return Make(0x8100);
    if (value >= 'A' && value <= 'Z') {
      bool unused = false;
      return Make(Bios(ScanCodeOf(static_cast<char>(value - 'A' + 'a'), &unused), 0));
    }
    return Make(0);
  }
  if (value < 32 || value == 127) return FromControl(value);
  if (value < 127) {
    bool shifted = false;
    uint8_t scan = ScanCodeOf(static_cast<char>(value), &shifted);
    return Make(Bios(scan, static_cast<uint8_t>(value)), shifted);
  }
  // A result of 0 or less is taken as no code page 437 character, so no key.
  int ch = codec::UnicodeToCp437(static_cast<char32_t>(value));
  if (ch <= 0) return Make(0);
  return Make(Bios(0, static_cast<uint8_t>(ch)));
}

}  // namespace host
