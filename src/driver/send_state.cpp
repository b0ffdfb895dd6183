/*
 * Runs one transmission: it asks for the outside-line prefix, builds the dial number and keeps it
 * in the run. It then holds the status window open around the transfer session, whose reports and
 * Escape checks pass through StatusCallback. The window is closed whatever the result.
 */
#include "driver/send_state.h"

#include "card/record.h"
#include "driver/delivery.h"
#include "driver/program.h"
#include "screens/outside_line.h"
#include "screens/status_window.h"
#include "transfer/session.h"
#include "transfer/status.h"

namespace plov {

int TransmitCard(RunState& run) {
  char prefix[29] = {};
  AskOutsideLine(prefix);
  char number[kDialNumberMax + 1];
  BuildDialNumber(prefix, number, sizeof number);
  run.dialNumber = number;
  OpenStatusWindow(" Transmission Information ", "Status: ");
  SetStatusCodeMode(1);
  int result = RegisterByModem(StatusCallback, kLevelTrace, run.dataFilePath.c_str(), number,
                               ThePublisher().logonId.c_str(), kDialAttempts, kConnectTimeout,
                               kFirstPort, kBaudRate, kPlovProtocol, kBlockSize, kOptionBits);
  CloseStatusWindow();
  return result;
}

}  // namespace plov
