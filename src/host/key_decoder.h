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
};

// isKeyCode: value is a terminal key code (KEY_UP ...); otherwise value is a
// Unicode character. alt: the character came right after an Escape.
DecodedKey DecodeKey(bool isKeyCode, uint32_t value, bool alt, const ModifiedKeyCodes& modified);

// The scan code of the key that types an ASCII character on a US keyboard,
// and whether Shift is needed for it; 0 when there is no such key.
uint8_t ScanCodeOf(char ch, bool* shifted);

}  // namespace host
