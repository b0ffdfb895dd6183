/*
 * Checks AppendUtf8, which appends one to four bytes depending on the code point's range and
 * writes U+FFFD for surrogate halves and for values above 0x10FFFF.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, EncodesEachLengthAndReplacesWhatIsNoCharacter) {
  const struct {
    char32_t cp;
    const char* bytes;
  } cases[] = {
      {0x00, "\x00"},
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2591, "\xE2\x96\x91"},  // the PC's light shade
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},  // surrogate halves are no characters
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode
  };
  for (const auto& c : cases) {
    std::string out = "<";
    util::AppendUtf8(out, c.cp);
    // The NUL case is built separately, since a C string ends at its NUL and would give nothing.
    const std::string want = std::string("<") + (c.cp == 0 ? std::string(1, '\0') : c.bytes);
    EXPECT_EQ(out, want) << std::hex << static_cast<unsigned long>(c.cp);
  }
}

}  // namespace
