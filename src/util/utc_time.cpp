/*
 * Writes system_clock time points as UTC ISO 8601 text; UtcTimestamp and UtcDate share DateText
 * for the date part.
 */
#include "util/utc_time.h"

#include <cstdio>

namespace util {

namespace {

std::string DateText(std::chrono::year_month_day day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

}  // namespace

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Flooring to milliseconds and then to days keeps the time of day non-negative, so a moment
  // before the epoch still gets its earlier date.
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  // hh_mm_ss splits the milliseconds left after the day, so 3723004 ms becomes T01:02:03.004Z.
  const hh_mm_ss clock(ms - day);
  char text[32];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02d.%03dZ", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<int>(clock.subseconds().count()));
  return DateText(year_month_day(day)) + text;
}

std::string UtcTimestamp() {
  return UtcTimestamp(std::chrono::system_clock::now());
}

std::string UtcDate(std::chrono::system_clock::time_point time) {
  return DateText(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(time)));
}

}  // namespace util
