#pragma once
// The PC's clock from the local wall clock: the BIOS tick counts since local
// midnight, with the midnight flag raised when the date changed since the
// previous read, and the date is the local date, read from the wall clock
// each time it is asked for.

#include "pc/clock.h"

namespace host {

class WallClock : public pc::BiosClock {
 public:
  pc::TickReading Read() override;
  pc::Date ReadDate() override;

 private:
  long lastDay_ = -1;
};

}  // namespace host
