#pragma once
// Turns a character the terminal sent into the BIOS key code the system
// expects: scan code x 256 + character, with whether Shift was visibly held.
// A pure function, so it can be fuzzed.

#include <cstdint>

namespace host {

struct DecodedKey {
  uint16_t code = 0;  // 0: nothing the PC keyboard could send
  bool shift = false;
  // The terminal told which modifiers were held (a kitty or modifyOtherKeys
  // report, an xterm modifier parameter, the console's shift state): flags
  // holds them as BIOS shift-flag bits, Caps Lock included.
  bool modsKnown = false;
  uint8_t flags = 0;
};

// value is a Unicode character; alt: it came right after an Escape.
DecodedKey DecodeKey(uint32_t value, bool alt);

// The scan code of the key that types an ASCII character on a US keyboard,
// and whether Shift is needed for it; 0 when there is no such key.
uint8_t ScanCodeOf(char ch, bool* shifted);

// The character Shift gives on the key of an ASCII character on a US
// keyboard ('a' -> 'A', '2' -> '@'); the character itself when none.
char ShiftedOf(char ch);

}  // namespace host
