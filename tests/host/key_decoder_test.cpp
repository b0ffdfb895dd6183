/*
 * Checks host::DecodeKey, which turns a terminal character value plus an after-Escape flag into a
 * 16-bit PC key code and a shift flag. One test pins exact results for chosen inputs. The other
 * sweeps every value below 0x3000 and a few past the Unicode range, checking rules that must hold
 * for all of them.
 */
#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include "codec/cp437.h"
#include "pc/key_codes.h"

namespace {

namespace key = pc::key;

using host::DecodeKey;

// One row: the input value, whether it arrived after Escape, and the code and shift flag expected
// back.
struct KeyCase {
  const char* what;
  uint32_t value;
  bool alt;
  uint16_t code;
  bool shift;
};

TEST(KeyDecoder, TerminalCharactersBecomeBiosCodes) {
  const KeyCase cases[] = {
      {"Escape", 27, false, key::kEscape, false},
      {"Enter", 13, false, key::kEnter, false},
      {"Ctrl+J is Ctrl+Enter", 10, false, key::kCtrlEnter, false},
      {"Tab", 9, false, key::kTab, false},
      {"Backspace (DEL)", 127, false, key::kBackspace, false},
      {"^H is Ctrl+Backspace", 8, false, key::kCtrlBackspace, false},
      {"a", 'a', false, 0x1E61, false},
      {"A is shifted", 'A', false, 0x1E41, true},
      {"Ctrl+A", 1, false, 0x1E01, false},
      {"Ctrl+U", 21, false, key::kCtrlU, false},
      {"Ctrl+Y", 25, false, key::kCtrlY, false},
      {"Alt+A", 'a', true, 0x1E00, false},
      {"Alt+1", '1', true, 0x7800, false},
      {"Space", ' ', false, key::kSpace, false},
      {"0", '0', false, 0x0B30, false},
      {"@ is shifted 2", '@', false, 0x0340, true},
      {"? is shifted /", '?', false, 0x353F, true},
      {"a code-page character", 0xE9 /* é */, false, 0x0082, false},
      {"a character the PC lacks", 0x4E2D, false, 0, false},
  };
  // Each expectation carries c.what, so a failure names its row.
  for (const KeyCase& c : cases) {
    host::DecodedKey key = DecodeKey(c.value, c.alt);
    EXPECT_EQ(key.code, c.code) << c.what;
    EXPECT_EQ(key.shift, c.shift) << c.what;
  }
}

// Whatever comes in, a printable ASCII character types itself, and any other
// character the PC gets is the code-page character of what was sent.
TEST(KeyDecoder, EveryCharacterTypesItselfOrNothing) {
  // The low byte is read as the character and the high byte as the scan code. Printable ASCII must
  // type itself with a nonzero scan byte. A decoded value at 0x80 or above must have a zero scan
  // byte, and its character must map back through Cp437ToUnicode to v. Control characters and 127
  // are held only to the after-Escape rule.
  auto check = [](uint32_t v) {
    host::DecodedKey key = DecodeKey(v, false);
    uint8_t ch = static_cast<uint8_t>(key.code & 0xFF);
    if (v >= 0x20 && v < 0x7F) {
      ASSERT_EQ(ch, v) << v;
      ASSERT_NE(key.code >> 8, 0) << v;
    } else if (v >= 0x80 && key.code != 0) {
      ASSERT_EQ(key.code >> 8, 0) << v;
      ASSERT_EQ(codec::Cp437ToUnicode(ch), v) << v;
    }
    // After Escape, a character gives a scan code alone or nothing.
    ASSERT_EQ(DecodeKey(v, true).code & 0xFF, 0) << v;
  };
  for (uint32_t v = 0; v < 0x3000; ++v) check(v);
  // These values, including 0x110000 and 0xFFFFFFFF beyond Unicode, must not break DecodeKey; any
  // nonzero result must still round-trip through CP437.
  for (uint32_t v : {0xFFFDu, 0x10FFFFu, 0x110000u, 0xFFFFFFFFu}) check(v);
}

}  // namespace
