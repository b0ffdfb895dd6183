#include "driver/send_state.h"

#include "driver/delivery.h"
#include "driver/program.h"
#include "screens/outside_line.h"
#include "screens/status_window.h"

namespace plov {

int TransmitCard(RunState& run) {
  char prefix[29] = {};
  AskOutsideLine(prefix);
  char number[kDialNumberMax + 1];
  BuildDialNumber(prefix, number, sizeof number);
  run.dialNumber = number;
  OpenStatusWindow(" Transmission Information ", "Status: ");
  // The transfer session joins the program with the modem engine; until
  // then no modem can be reached.
  ShowStatus("Can't find a modem!");
  int result = 104;  // no modem found
  CloseStatusWindow();
  return result;
}

}  // namespace plov
