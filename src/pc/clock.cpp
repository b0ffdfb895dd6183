/*
 * Provides Gregorian date arithmetic and steps ManualClock: Advance adds ticks, wraps them at
 * kTicksPerDay, raises the midnight flag and moves the date one day per wrap, while Read reports
 * the flag only once.
 */
#include "pc/clock.h"

namespace pc {

namespace {

bool LeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && LeapYear(year)) return 29;
  // A month outside 1-12 is given 31 days.
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

}  // namespace

Date NextDay(const Date& date) {
  Date next = date;
  if (++next.day > DaysInMonth(next.year, next.month)) {
    next.day = 1;
    if (++next.month > 12) {
      next.month = 1;
      ++next.year;
    }
  }
  return next;
}

int DayOfWeek(const Date& date) {
  // Zeller's congruence, with January and February as months 13 and 14 of
  // the year before; h is 0 for Saturday.
  int month = date.month, year = date.year;
  if (month < 3) {
    month += 12;
    --year;
  }
  const int k = year % 100, j = year / 100;
  const int h = (date.day + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
  // Shifts Saturday = 0 to Sunday = 0. For 1 January 1980: month 13 of 1979, k 79, j 19, h = 234 %
  // 7 = 3, and the result is 2, a Tuesday.
  return (h + 6) % 7;
}

TickReading ManualClock::Read() {
  TickReading r{ticks_, midnight_};
  midnight_ = false;
  return r;
}

void ManualClock::Advance(uint32_t ticks) {
  total_ += ticks;
  // The 64-bit sum cannot overflow; Advance(2 * kTicksPerDay) from 0 moves the date two days.
  uint64_t next = uint64_t{ticks_} + ticks;
  if (next >= kTicksPerDay) midnight_ = true;
  for (uint64_t days = next / kTicksPerDay; days > 0; --days) date_ = NextDay(date_);
  ticks_ = static_cast<uint32_t>(next % kTicksPerDay);
}

}  // namespace pc
