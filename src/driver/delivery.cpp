/*
 * Ends the run with a two-state loop between sending and printing the card; after each result the
 * user's answer picks the next state or ends the run through ExitProgram.
 */
#include "driver/delivery.h"

#include <cstring>

#include "card/card_text_file.h"
#include "card/printer_output.h"
#include "card/record.h"
#include "driver/program.h"
#include "driver/send_state.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "screens/outcome_dialogs.h"

namespace plov {

void BypassShiftHook() {
  uint8_t flags = pc::ThePc().ShiftFlags();
  // With neither Shift key down the hook does nothing.
  if ((flags & (pc::kLeftShift | pc::kRightShift)) == 0) return;
  ++TheRun().counters.doneCount;
  pc::ThePc().Beep();
  SaveSettings();
}

namespace {

enum class State { kSend, kPrint };

// One pass of the send state; returns the next state, or nothing when the
// run is to end.
bool SendState(RunState& run, State* next) {
  int result = TransmitCard(run);
  if (result == 0) {
    // The card is counted done when sent; PrintState checks sent so that a copy printed afterwards
    // is not counted a second time.
    ++run.counters.doneCount;
    run.sent = true;
    if (AskCopyAfterSend() != 1) return false;
    *next = State::kPrint;
    return true;
  }
  // 1 tries sending again, 2 switches to printing, any other answer ends the run.
  switch (AskAfterSendFailure(BypassShiftHook)) {
    case 1:
      *next = State::kSend;
      return true;
    case 2:
      *next = State::kPrint;
      return true;
    default:
      return false;
  }
}

bool PrintState(RunState& run, State* next) {
  if (PrintCard(run.textFilePath.c_str()) == 0) {
    ShowPrintSuccess();
    if (!run.sent) ++run.counters.doneCount;
    return false;
  }
  // 1 prints again, 2 switches to sending, any other answer ends the run.
  switch (AskAfterPrintFailure()) {
    case 1:
      *next = State::kPrint;
      return true;
    case 2:
      *next = State::kSend;
      return true;
    default:
      return false;
  }
}

}  // namespace

int DeliverRegistration(RunState& run) {
  int method = 1;
  // Test mode skips the forms and card files and starts by sending, as method stays 1.
  if (!run.testMode) {
    RunRegistrationForms(run.dataFilePath.c_str());
    HoldCardDataFile(run);
    WriteCardTextFile(run.textFilePath.c_str());
    method = AskMethod();
    if (method == 3 || method == 0) {
      ++run.counters.declineCount;
      return ExitProgram();
    }
  }
  // Any method other than 1 that got this far starts with printing.
  State state = method == 1 ? State::kSend : State::kPrint;
  for (;;) {
    bool more = state == State::kSend ? SendState(run, &state) : PrintState(run, &state);
    if (!more) return ExitProgram();
  }
}

}  // namespace plov
