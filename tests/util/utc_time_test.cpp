/*
 * Checks UtcTimestamp and UtcDate. A time before 1970 rounds down to the earlier millisecond,
 * microseconds are dropped without rounding up, and the current time gives 24 characters.
 */
#include "util/utc_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(UtcTime, WritesIsoTimesInUtcWithMilliseconds) {
  const struct {
    system_clock::time_point time;
    const char* stamp;
    const char* date;
  } cases[] = {
      {sys_days{2026y / 12 / 12} + 13h + 45min + 123ms, "2026-12-12T13:45:00.123Z", "2026-12-12"},
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z", "1970-01-01"},
      {sys_days{1970y / 1 / 1} - 1ms, "1969-12-31T23:59:59.999Z", "1969-12-31"},
      {sys_days{2024y / 2 / 29} + 23h + 59min + 59s + 999ms + 999us, "2024-02-29T23:59:59.999Z",
       "2024-02-29"},
      {sys_days{2000y / 3 / 1}, "2000-03-01T00:00:00.000Z", "2000-03-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::UtcTimestamp(c.time), c.stamp);
    EXPECT_EQ(util::UtcDate(c.time), c.date);
  }
  EXPECT_EQ(util::UtcTimestamp().size(), 24u);
}

}  // namespace
