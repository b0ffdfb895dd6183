#pragma once
// Fresh instances of every subsystem's process-wide state, installed for
// this object's lifetime through pc::Scoped<T> and the previous ones put back
// after: the virtual PC, the disk's critical-error block, the UART driver,
// the timers, the modem settings, the match slots, the session flags and
// report output, the record and the publisher block, the run
// state, the drive probe and the kit's windows, menu, form, screen saves and
// pushed keys. The test programs' main installs one around every test, so no
// test resets state by hand; a test that needs a second clean slate part way
// through makes its own.

#include "card/record.h"
#include "driver/run_state.h"
#include "inventory/drive.h"
#include "kit/kit_state.h"
#include "modem/ttrap.h"
#include "pc/disk.h"
#include "pc/pc.h"
#include "pc/scoped.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace testing_plov {

class FreshState {
 public:
  FreshState() = default;
  FreshState(const FreshState&) = delete;
  FreshState& operator=(const FreshState&) = delete;

 private:
  pc::Scoped<pc::Pc> pc_;
  pc::Scoped<pc::CriticalError> criticalError_;
  pc::Scoped<plov::CommState> comm_;
  pc::Scoped<plov::TimerState> timers_;
  pc::Scoped<plov::ModemSettings> modemSettings_;
  pc::Scoped<plov::MatchState> matchSlots_;
  pc::Scoped<plov::SessionFlags> sessionFlags_;
  pc::Scoped<plov::StatusState> status_;
  pc::Scoped<plov::RegistrationRecord> record_;
  pc::Scoped<plov::PublisherInfo> publisher_;
  pc::Scoped<plov::RunState> run_;
  pc::Scoped<plov::DriveState> drive_;
  pc::Scoped<kit::WindowStack> windows_;
  pc::Scoped<kit::MenuState> menu_;
  pc::Scoped<kit::FormState> form_;
  pc::Scoped<kit::ScreenState> screens_;
  pc::Scoped<kit::KeyQueue> keys_;
};

}  // namespace testing_plov
