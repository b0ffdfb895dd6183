#include "pc/clock.h"

namespace pc {

TickReading ManualClock::Read() {
  TickReading r{ticks_, midnight_};
  midnight_ = false;
  return r;
}

void ManualClock::Advance(uint32_t ticks) {
  total_ += ticks;
  uint64_t next = uint64_t{ticks_} + ticks;
  if (next >= kTicksPerDay) midnight_ = true;
  ticks_ = static_cast<uint32_t>(next % kTicksPerDay);
}

}  // namespace pc
