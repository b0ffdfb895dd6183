#pragma once
// The PC's clock. The BIOS time-of-day tick (int 1Ah function 0): the timer
// interrupt adds one tick every 65536/1193180 s (about 55 ms), 1573040 ticks
// a day; at midnight the count starts again at 0 and a flag tells the next
// reader so. And the real-time clock's date (int 1Ah function 4), which DOS
// answers its get-date call from.

#include <cstdint>

namespace pc {

inline constexpr uint32_t kTicksPerDay = 1573040;  // 1800B0h

struct TickReading {
  uint32_t ticks = 0;     // since midnight, 0 .. kTicksPerDay - 1
  bool midnight = false;  // midnight passed since the previous read
};

// A calendar date; the clock of a PC that was never set reads 1 January
// 1980, the first day DOS knows.
struct Date {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend bool operator==(const Date&, const Date&) = default;
};

// The day after date, by the Gregorian calendar.
Date NextDay(const Date& date);
// 0 for Sunday .. 6 for Saturday, as DOS counts the days of the week.
int DayOfWeek(const Date& date);

class BiosClock {
 public:
  virtual ~BiosClock() = default;
  // Like the BIOS, reading clears the midnight flag.
  virtual TickReading Read() = 0;
  // Today's date.
  virtual Date ReadDate() = 0;
};

// A clock that moves only when told to: for tests and for replaying runs.
// Its date turns over at each midnight the ticks pass.
class ManualClock : public BiosClock {
 public:
  explicit ManualClock(uint32_t ticks = 0) : ticks_(ticks % kTicksPerDay) {}

  TickReading Read() override;
  Date ReadDate() override { return date_; }
  void Set(uint32_t ticks) { ticks_ = ticks % kTicksPerDay; }
  void SetDate(const Date& date) { date_ = date; }
  // Moves the clock on; crossing midnight wraps the count, raises the flag
  // and moves the date on.
  void Advance(uint32_t ticks);
  uint32_t ticks() const { return ticks_; }
  uint64_t totalAdvanced() const { return total_; }

 private:
  uint32_t ticks_;
  bool midnight_ = false;
  uint64_t total_ = 0;
  Date date_;
};

}  // namespace pc
