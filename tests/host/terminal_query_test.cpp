/*
 * Checks that ScanAnswers picks terminal replies out of whatever bytes arrive: each case in one
 * table gives the bytes read, the answers expected and the leftover keys, and every field of the
 * result is compared against it.
 */
#include "host/terminal_query.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalQuery, AnswersAreReadWhateverStandsAroundThem) {
  // Each case holds the fields a TerminalAnswers is compared on; -1 in kind or cursorCol stands
  // where the bytes hold no such answer, as in "nothing yet".
  struct Case {
    const char* what;
    std::string bytes;
    bool complete, kitty;
    int kind, cursorCol;
    std::string keys;
  } cases[] = {
      {"kitty", "\x1b[?25u\x1b[>1;4000;29c\x1b[1;6R\x1b[?62;c", true, true, 1, 6, ""},
      {"kitty with no flags pushed", "\x1b[?0u\x1b[?62c", true, true, -1, -1, ""},
      {"xterm", "\x1b[>41;379;0c\x1b[1;6R\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, false, 41,
       6, ""},
      {"GNU screen: the repeat ignored", "\x1b[>83;40900;0c\x1b[1;2R\x1b[?1;2c", true, false, 83, 2,
       ""},
      {"a vt100: the primary attributes only", "\x1b[?1;2c", true, false, -1, -1, ""},
      {"keys typed in between", "ab\x1b[A\x1b[>41;1c\r\x1b[1;6R\x1b[27;2;66~\x1b[?6cz", true, false,
       41, 6, "ab\x1b[A\r\x1b[27;2;66~z"},
      {"nothing yet", "", false, false, -1, -1, ""},
      {"cut short", "\x1b[>41;379;0c\x1b[?64;1", false, false, 41, -1, "\x1b[?64;1"},
      {"the kitty answer alone", "\x1b[?1u", false, true, -1, -1, ""},
      {"key reports are no answers", "\x1b[1;5c\x1b[99u\x1b[1;5;2R", false, false, -1, -1,
       "\x1b[1;5c\x1b[99u\x1b[1;5;2R"},
      {"one cursor report only: the next is Shift+F3", "\x1b[1;6R\x1b[1;2R\x1b[?6c", true, false,
       -1, 6, "\x1b[1;2R"},
  };
  for (const Case& c : cases) {
    host::TerminalAnswers a = host::ScanAnswers(c.bytes);
    EXPECT_EQ(a.complete, c.complete) << c.what;
    EXPECT_EQ(a.kitty, c.kitty) << c.what;
    EXPECT_EQ(a.kind, c.kind) << c.what;
    EXPECT_EQ(a.cursorCol, c.cursorCol) << c.what;
    // Bytes that are not answers come back in keys in their order, such as the second cursor
    // report in the last case or the cut-off attributes in "cut short".
    EXPECT_EQ(a.keys, c.keys) << c.what;
  }
}

}  // namespace
