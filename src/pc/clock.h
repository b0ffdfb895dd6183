#pragma once
// The BIOS time-of-day tick: int 1Ah function 0. The timer interrupt adds one
// tick every 65536/1193180 s (about 55 ms), 1573040 ticks a day; at midnight
// the count starts again at 0 and a flag tells the next reader so.

#include <cstdint>

namespace pc {

inline constexpr uint32_t kTicksPerDay = 1573040;  // 1800B0h

struct TickReading {
  uint32_t ticks = 0;     // since midnight, 0 .. kTicksPerDay - 1
  bool midnight = false;  // midnight passed since the previous read
};

class BiosClock {
 public:
  virtual ~BiosClock() = default;
  // Like the BIOS, reading clears the midnight flag.
  virtual TickReading Read() = 0;
};

// A clock that moves only when told to: for tests and for replaying runs.
class ManualClock : public BiosClock {
 public:
  explicit ManualClock(uint32_t ticks = 0) : ticks_(ticks % kTicksPerDay) {}

  TickReading Read() override;
  void Set(uint32_t ticks) { ticks_ = ticks % kTicksPerDay; }
  // Moves the clock on; crossing midnight wraps the count and raises the flag.
  void Advance(uint32_t ticks);
  uint32_t ticks() const { return ticks_; }
  uint64_t totalAdvanced() const { return total_; }

 private:
  uint32_t ticks_;
  bool midnight_ = false;
  uint64_t total_ = 0;
};

}  // namespace pc
