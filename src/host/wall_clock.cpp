/*
 * Turns the local wall clock into BIOS ticks and a date; Read remembers the last date it saw so
 * that the midnight flag is raised when the date moves on.
 */
#include "host/wall_clock.h"

#include <ctime>

namespace host {

pc::TickReading WallClock::Read() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // A number of its own for each date, since a year's days stay below 400; on the first read
  // lastDay_ is -1, so the flag stays down.
  long day = static_cast<long>(local.tm_year) * 400 + local.tm_yday;
  double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                   static_cast<double>(now.tv_nsec) / 1e9;
  // 1193180 / 65536 ticks a second.
  auto ticks = static_cast<uint32_t>(seconds * 1193180.0 / 65536.0);
  // At 12:00:00, 43200 s × 1193180 / 65536 gives 786520 ticks; the clamp keeps the count below the
  // day's total.
  if (ticks >= pc::kTicksPerDay) ticks = pc::kTicksPerDay - 1;
  pc::TickReading r{ticks, lastDay_ >= 0 && day != lastDay_};
  lastDay_ = day;
  return r;
}

pc::Date WallClock::ReadDate() {
  const time_t now = time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return pc::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace host
