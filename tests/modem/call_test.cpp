// One call from search to hang-up against a scripted Hayes modem that
// echoes in command mode, frames its results as CR LF text CR LF, ignores
// DTR (as on a pty), connects at 14400 and goes back to command mode on the
// escape.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/dial.h"
#include "modem/search.h"
#include "serial/com_port.h"
#include "serial/comm.h"
#include "support/fake_line.h"
#include "transfer/status.h"

namespace {

using testing_pc::SerialRig;

void HayesModem(testing_pc::FakeLine& line) {
  line.echo = true;
  line.onCommand = [&line](const std::string& c) {
    if (c == "ATE1V1Q0" || c == "ATX2M1" || c == "ATH" || c == "+++") {
      line.echo = true;
      line.Say("\r\nOK\r\n", 2);
    } else if (c.rfind("ATDT", 0) == 0) {
      line.Say("\r\nCONNECT 14400\r\n", 40);
      line.echo = false;  // data mode
    }
  };
}

TEST(ModemCall, SearchDialAndHangUp) {
  SerialRig rig({2, 3});
  HayesModem(rig.line(3));
  plov::StatusOutputOpen(3, testing_pc::RecordStatus);

  int32_t rate = 2400;
  int port = plov::ModemSearch(1, rate, 0);
  ASSERT_EQ(port, 3);
  EXPECT_EQ(plov::TheComm().basePort, 0);

  char digit[2] = {static_cast<char>('0' + port), '\0'};
  EXPECT_EQ(plov::DialModem("1,800,5550199", digit, rate, 3, 4500, 0), 1);
  EXPECT_EQ(rate, 14400);
  EXPECT_EQ(rig.uart(3).divisor(), 6);
  EXPECT_EQ(plov::HangUp("+++"), 1);
  EXPECT_EQ(plov::TheComm().basePort, 0x3E8) << "left open for the session to close";

  EXPECT_EQ(testing_pc::StatusTexts(), (std::vector<std::string>{
                                           "Can't initialize COM1",
                                           "Looking for modem on COM2 at 2400 baud.",
                                           "Looking for modem on COM2 at 1200 baud.",
                                           "Looking for modem on COM3 at 2400 baud.",
                                           "Dialing the modem.",
                                           "Switching to 14400 baud.",
                                           "Sending +++ to modem.",
                                           "We got an OK from modem.",
                                           "Phone is hung up.",
                                       }));
  EXPECT_EQ(rig.line(3).sent, "ATE1V1Q0\rATX2M1\rATDT1,800,5550199\r+++ATH\r");
}

}  // namespace
