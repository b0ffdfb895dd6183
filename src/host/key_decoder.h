#pragma once
// Turns what the terminal library reports (a character or a key code) into
// the BIOS key code the system expects: scan code x 256 + character, with
// whether Shift was visibly held. A pure function, so it can be fuzzed.

#include <cstdint>

namespace host {

// Run-time numbers the terminal description gives Ctrl+arrow keys
// (kLFT5 and friends); -1 where the terminal has none.
struct ModifiedKeyCodes {
  int ctrlLeft = -1, ctrlRight = -1, ctrlHome = -1, ctrlEnd = -1, ctrlUp = -1, ctrlDown = -1;
};

struct DecodedKey {
  uint16_t code = 0;  // 0: nothing the PC keyboard could send
  bool shift = false;
  // The terminal told which modifiers were held (a kitty or modifyOtherKeys
  // report, an xterm modifier parameter, the console's shift state): flags
  // holds them as BIOS shift-flag bits, Caps Lock included.
  bool modsKnown = false;
  uint8_t flags = 0;
};

// isKeyCode: value is a terminal key code (KEY_UP ...); otherwise value is a
// Unicode character. alt: the character came right after an Escape.
DecodedKey DecodeKey(bool isKeyCode, uint32_t value, bool alt, const ModifiedKeyCodes& modified);

// The scan code of the key that types an ASCII character on a US keyboard,
// and whether Shift is needed for it; 0 when there is no such key.
uint8_t ScanCodeOf(char ch, bool* shifted);

// The character Shift gives on the key of an ASCII character on a US
// keyboard ('a' -> 'A', '2' -> '@'); the character itself when none.
char ShiftedOf(char ch);

}  // namespace host
