#pragma once
// Fresh instances of every subsystem's process-wide state, installed for
// this object's lifetime through pc::Scoped<T> and the previous ones put back
// after: the virtual PC and its critical-error block; the UART driver,
// timers and modem settings; the match slots, session flags, session buffers
// and report output; the record, publisher block and work buffer; the run
// state, drive probe, forms and screens; the kit's windows, menu, form,
// screen saves and pushed keys; and the tests' own record of status reports
// (StatusLog) starts empty. The test programs' main installs one around
// every test, so no test resets state by hand. A test that needs a clean
// slate part way through installs the one kind it needs (a FreshState made
// after a test's own ScopedPc would hide that PC).

#include "card/record.h"
#include "card/work_buffer.h"
#include "driver/run_state.h"
#include "forms/forms_state.h"
#include "inventory/drive.h"
#include "kit/kit_state.h"
#include "modem/ttrap.h"
#include "pc/disk.h"
#include "pc/pc.h"
#include "pc/scoped.h"
#include "screens/outside_line.h"
#include "screens/screen.h"
#include "screens/status_window.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "support/fake_line.h"
#include "support/test_dos_files.h"
#include "transfer/session.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace testing_pc {

class FreshState {
 public:
  FreshState() {
    pc::ThePc().files = &TestDosFiles();
    StatusLog().clear();
  }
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
  pc::Scoped<plov::SessionState> session_;
  pc::Scoped<plov::RegistrationRecord> record_;
  pc::Scoped<plov::PublisherInfo> publisher_;
  pc::Scoped<plov::WorkBuffer> workBuffer_;
  pc::Scoped<plov::RunState> run_;
  pc::Scoped<plov::DriveState> drive_;
  pc::Scoped<plov::FormsState> forms_;
  pc::Scoped<plov::SavedScreenState> savedScreen_;
  pc::Scoped<plov::StatusWindowState> statusWindow_;
  pc::Scoped<plov::OutsideLineState> outsideLine_;
  pc::Scoped<kit::WindowStack> windows_;
  pc::Scoped<kit::MenuState> menu_;
  pc::Scoped<kit::FormState> form_;
  pc::Scoped<kit::ScreenState> screens_;
  pc::Scoped<kit::KeyQueue> keys_;
};

}  // namespace testing_pc
