#pragma once
// The BIOS tick from the local wall clock: ticks since local midnight, and
// the midnight flag raised when the date changed since the previous read.

#include "pc/clock.h"

namespace host {

class WallClock : public pc::BiosClock {
 public:
  pc::TickReading Read() override;

 private:
  long lastDay_ = -1;
};

}  // namespace host
