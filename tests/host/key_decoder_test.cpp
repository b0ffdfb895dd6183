#include "host/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

using host::DecodeKey;
using host::ModifiedKeyCodes;

struct KeyCase {
  const char* what;
  bool isKeyCode;
  uint32_t value;
  bool alt;
  uint16_t code;
  bool shift;
};

TEST(KeyDecoder, TerminalKeysBecomeBiosCodes) {
  ModifiedKeyCodes modified;
  modified.ctrlLeft = 600;
  modified.ctrlHome = 601;
  const KeyCase cases[] = {
      {"Escape", false, 27, false, 0x011B, false},
      {"Enter", false, 13, false, 0x1C0D, false},
      {"Ctrl+J is Ctrl+Enter", false, 10, false, 0x1C0A, false},
      {"Tab", false, 9, false, 0x0F09, false},
      {"Shift+Tab", true, KEY_BTAB, false, 0x0F00, true},
      {"Backspace (DEL)", false, 127, false, 0x0E08, false},
      {"Backspace (key)", true, KEY_BACKSPACE, false, 0x0E08, false},
      {"^H is Ctrl+Backspace", false, 8, false, 0x0E7F, false},
      {"Up", true, KEY_UP, false, 0x4800, false},
      {"Shift+Up", true, KEY_SR, false, 0x4800, true},
      {"End", true, KEY_END, false, 0x4F00, false},
      {"Delete", true, KEY_DC, false, 0x5300, false},
      {"keypad Enter", true, KEY_ENTER, false, 0xE00D, false},
      {"F1", true, static_cast<uint32_t>(KEY_F(1)), false, 0x3B00, false},
      {"F10", true, static_cast<uint32_t>(KEY_F(10)), false, 0x4400, false},
      {"Ctrl+Left by run-time number", true, 600, false, 0x7300, false},
      {"Ctrl+Home by run-time number", true, 601, false, 0x7700, false},
      {"a", false, 'a', false, 0x1E61, false},
      {"A is shifted", false, 'A', false, 0x1E41, true},
      {"Ctrl+A", false, 1, false, 0x1E01, false},
      {"Ctrl+U", false, 21, false, 0x1615, false},
      {"Ctrl+Y", false, 25, false, 0x1519, false},
      {"Alt+A", false, 'a', true, 0x1E00, false},
      {"Alt+1", false, '1', true, 0x7800, false},
      {"Space", false, ' ', false, 0x3920, false},
      {"0", false, '0', false, 0x0B30, false},
      {"@ is shifted 2", false, '@', false, 0x0340, true},
      {"? is shifted /", false, '?', false, 0x353F, true},
      {"a code-page character", false, 0xE9 /* é */, false, 0x0082, false},
      {"a character the PC lacks", false, 0x4E2D, false, 0, false},
      {"an unknown key code", true, 0x7FFF, false, 0, false},
  };
  for (const KeyCase& c : cases) {
    host::DecodedKey key = DecodeKey(c.isKeyCode, c.value, c.alt, modified);
    EXPECT_EQ(key.code, c.code) << c.what;
    EXPECT_EQ(key.shift, c.shift) << c.what;
  }
}

TEST(KeyDecoder, NoInputCanCrashIt) {
  ModifiedKeyCodes none;
  for (uint32_t v = 0; v < 0x3000; ++v) {
    DecodeKey(false, v, false, none);
    DecodeKey(false, v, true, none);
    DecodeKey(true, v, false, none);
  }
  DecodeKey(false, 0xFFFFFFFFu, true, none);
  DecodeKey(true, 0xFFFFFFFFu, false, none);
}

}  // namespace
