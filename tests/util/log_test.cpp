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

}  // namespace
