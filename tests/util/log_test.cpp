/*
 * Checks Logger::Compose. It heads a line with the name and a UTC time unless the logger is built
 * for the journal, and cuts the line to kMaxLine bytes with the newline kept last. Control bytes,
 * C1 controls and the bytes of broken UTF-8 are written as a backslash, x and two hex digits,
 * while whole UTF-8 characters pass unchanged.
 */
#include "util/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono;

TEST(Logger, HeadsEachLineWithTheNameAndUtcTimeUnlessTheJournalStampsIt) {
  const auto time = sys_days{2026y / 12 / 12} + 13h + 45min + 7ms;
  EXPECT_EQ(util::Logger("plovmodem", false).Compose("ready on x", time),
            "plovmodem: 2026-12-12T13:45:00.007Z ready on x\n");
  EXPECT_EQ(util::Logger("plovrecv", true).Compose("stopped", time), "stopped\n");
}

TEST(Logger, CutsALongLineAtItsLimit) {
  const auto time = sys_days{2026y / 12 / 12};
  for (bool journal : {false, true}) {
    const std::string line =
        util::Logger("plovrecv", journal).Compose(std::string(2000, 'x'), time);
    EXPECT_EQ(line.size(), util::Logger::kMaxLine);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1);
  }
}

TEST(Logger, WritesOutsideBytesThatCouldDriveATerminalAsHex) {
  const std::pair<std::string, std::string> cases[] = {
      {"code \x1b[2J\x1b]0;owned\x07", "code \\x1b[2J\\x1b]0;owned\\x07"},
      {"two\nlines\r\tand\x7f", "two\\x0alines\\x0d\\x09and\\x7f"},
      {std::string("nul\0in", 6), "nul\\x00in"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x93\xa0", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x93\xa0"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\xc2\\x9b2J"},  // CSI as UTF-8
      {"bare \x9b"
       "2J \xe9",
       "bare \\x9b2J \\xe9"},
      {"overlong \xc0\xaf cut \xe2\x94", "overlong \\xc0\\xaf cut \\xe2\\x94"},
      {"plain \\x41 stays", "plain \\x41 stays"},
  };
  const util::Logger log("plovrecv", true);
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(log.Compose(in, system_clock::now()), out + "\n") << out;
  }
  // A long line of two-byte characters is cut between characters.
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "\xc3\xa9";
  // An empty time point is enough, since the journal form prints no time.
  const std::string cut = log.Compose("x" + wide, {});
  EXPECT_LE(cut.size(), util::Logger::kMaxLine);
  // The length is 1 + 2k + 1: one x, k whole characters and the newline, so an odd length would
  // mean a character was split.
  EXPECT_EQ(cut.size() % 2, 0u) << "one x, whole characters and the line end";
}

}  // namespace
