/*
 * Tests DialModem and HangUp against a scripted modem on COM1 that answers only the commands a
 * test lists. DialTest routes status reports to a recorder and sets placeholder 'P' before each
 * test; each case fills replies, calls DialModem or HangUp, then checks the return value, the
 * exact bytes sent, the status texts and, after a connect, the rate and the divisor programmed
 * into the UART. HangUpTest opens the port first and marks a call as connected, so HangUp has a
 * call to end.
 */
#include "modem/dial.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "serial/com_port.h"
#include "serial/comm.h"
#include "support/fake_line.h"
#include "transfer/result_codes.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace {

using testing_pc::SerialRig;
using testing_pc::StatusTexts;
using Texts = std::vector<std::string>;

// A modem on COM1 whose answers the test lists: command -> reply (sent a
// few idles later, framed as CR LF text CR LF). Commands not listed get no
// answer.
struct DialTest : ::testing::Test {
  SerialRig rig;
  // Keyed by command text without its CR; each matching command takes the next reply in its list,
  // and a used-up list gives no answer.
  std::map<std::string, std::vector<std::string>> replies;  // consumed in order
  DialTest() {
    plov::StatusOutputOpen(4, testing_pc::RecordStatus);
    plov::SetPlaceholder('P', "1");
    line().onCommand = [this](const std::string& c) {
      auto it = replies.find(c);
      if (it == replies.end() || it->second.empty()) return;
      std::string reply = it->second.front();
      it->second.erase(it->second.begin());
      // An empty reply string is used up but sends nothing.
      if (!reply.empty()) line().Say("\r\n" + reply + "\r\n", 3);
    };
  }
  testing_pc::FakeLine& line() { return rig.line(1); }
  // Dials on port "1" with a 4500 wait; rate is in-out, and DialModem writes the connect speed
  // back into it.
  int Dial(int32_t& rate, int attempts = 1, int pulse = 0, const char* number = "18005550199") {
    return plov::DialModem(number, "1", rate, attempts, 4500, pulse);
  }
  bool Reported(const std::string& text) {
    for (const std::string& t : StatusTexts()) {
      if (t == text) return true;
    }
    return false;
  }
};

// Each BUSY attempt is followed by a bare CR in the sent bytes and a "Dial failed!" report; after
// two attempts DialModem returns 0 and the call is not marked connected.
TEST_F(DialTest, BusyTwiceFailsAfterTwoDialFailedReports) {
  replies["ATX2M1"] = {"OK"};
  replies["ATDT18005550199"] = {"BUSY", "BUSY"};
  replies[""] = {"NO CARRIER", "NO CARRIER"};
  int32_t rate = 2400;
  EXPECT_EQ(Dial(rate, 2), 0);
  EXPECT_EQ(line().sent, "ATX2M1\rATDT18005550199\r\rATDT18005550199\r\r");
  int failed = 0;
  for (const std::string& t : StatusTexts()) failed += t == "Dial failed!";
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(plov::TheModemSettings().callConnected, 0);
  EXPECT_EQ(plov::TheComm().basePort, 0x3F8) << "the session closes the port";
}

TEST_F(DialTest, ConnectSpeedDecidesTheRate) {
  struct Case {
    const char* reply;
    int32_t rate;
    const char* switched;  // nullptr: no switch report
    uint16_t divisor;
  };
  // The divisor is 115200 / rate: 1200 gives 96, 9600 gives 12, 14400 gives 6; a reply without a
  // number keeps 2400 (48), and an oversized number caps the rate at the int32 maximum.
  for (Case c : {Case{"CONNECT 1200", 1200, "Switching to 1200 baud.", 96},
                 {"CONNECT 14400", 14400, "Switching to 14400 baud.", 6},
                 {"CONNECT 2400", 2400, nullptr, 48},
                 {"CONNECT", 2400, nullptr, 48},
                 {"CONNECT   9600/ARQ", 9600, "Switching to 9600 baud.", 12},
                 {"CONNECT FAST", 2400, nullptr, 48},
                 {"CONNECT 99999999999999", 2147483647, "Switching to 2147483647 baud.", 48}}) {
    testing_pc::StatusLog().clear();
    replies["ATDT18005550199"] = {c.reply};
    int32_t rate = 2400;
    EXPECT_EQ(Dial(rate), 1) << c.reply;
    EXPECT_EQ(rate, c.rate) << c.reply;
    EXPECT_EQ(rig.uart(1).divisor(), c.divisor) << c.reply;
    EXPECT_EQ(plov::TheComm().divisor, c.divisor) << c.reply;
    EXPECT_EQ(rig.uart(1).lineControl(), 0x03);
    if (c.switched != nullptr) {
      EXPECT_TRUE(Reported(c.switched)) << c.reply;
    } else {
      for (const std::string& t : StatusTexts())
        EXPECT_EQ(t.find("Switching"), std::string::npos) << t;
    }
    EXPECT_EQ(plov::TheModemSettings().callConnected, 1);
  }
}

// An ERROR answer to the setup string does not stop the dial; pulse 1 sends ATDP, and the number
// goes out as given, commas included.
TEST_F(DialTest, SetupErrorIsIgnoredAndPulseDialsAsGiven) {
  replies["ATX2M1"] = {"ERROR"};
  replies["ATDP9,18005550199"] = {"CONNECT 2400"};
  int32_t rate = 2400;
  EXPECT_EQ(Dial(rate, 1, 1, "9,18005550199"), 1);
  EXPECT_EQ(line().sent, "ATX2M1\rATDP9,18005550199\r");
}

// The return value is the number of the attempt that connected: NO DIAL TONE fails the first,
// CONNECT on the second gives 2.
TEST_F(DialTest, SecondAttemptThatConnectsIsReturned) {
  replies["ATDT18005550199"] = {"NO DIAL TONE", "CONNECT 2400"};
  int32_t rate = 2400;
  EXPECT_EQ(Dial(rate, 3), 2);
}

// With no replies each attempt waits out its 100 and sends a bare CR before the next.
TEST_F(DialTest, SilentModemTimesOutEachAttempt) {
  int32_t rate = 2400;
  EXPECT_EQ(plov::DialModem("1", "1", rate, 2, 100, 0), 0);
  EXPECT_EQ(line().sent, "ATX2M1\rATDT1\r\rATDT1\r\r");
}

TEST_F(DialTest, AbortAndUnusablePortsAndNumbers) {
  int32_t rate = 2400;
  // An abort mid-dial returns kWaitAborted; clearing abortPending afterwards keeps the later calls
  // from ending at once.
  rig.AbortAfter(40);
  EXPECT_EQ(Dial(rate, 3), plov::kWaitAborted);
  plov::TheSessionFlags().abortPending = false;

  // Port "5" cannot be used and returns 0; a rig with only COM2 makes COM1 fail with a report, and
  // a 300-digit number returns 0 before any dial command is written.
  EXPECT_EQ(plov::DialModem("1", "5", rate, 1, 100, 0), 0);
  SerialRig none({2});
  // Redone for the new rig, just as the DialTest constructor does for the first one.
  plov::StatusOutputOpen(4, testing_pc::RecordStatus);
  plov::SetPlaceholder('P', "1");
  EXPECT_EQ(plov::DialModem("1", "1", rate, 1, 100, 0), 0);
  EXPECT_TRUE(Reported("Can't initialize COM1"));

  std::string tooLong(300, '5');
  EXPECT_EQ(plov::DialModem(tooLong.c_str(), "2", rate, 1, 100, 0), 0);
  EXPECT_EQ(none.line(2).sent.find("ATDT"), std::string::npos) << "nothing dialled";
}

// Opens COM1 at 2400 8N1 and marks a call as connected, so HangUp has a call to end.
struct HangUpTest : DialTest {
  HangUpTest() {
    EXPECT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
    plov::TheModemSettings().callConnected = 1;
  }
};

// With no call connected HangUp returns 1, reports the line already free and writes no
// modem-control change.
TEST_F(HangUpTest, NeverConnectedLeavesDtrAlone) {
  plov::TheModemSettings().callConnected = 0;
  size_t changes = line().modemControls.size();
  EXPECT_EQ(plov::HangUp("+++"), 1);
  EXPECT_EQ(StatusTexts(), Texts{"Phone is already hung up."});
  EXPECT_EQ(line().modemControls.size(), changes);
}

// The modem answers OK only when DTR drops, so dropping DTR is enough: nothing is written and DTR
// ends raised again.
TEST_F(HangUpTest, DtrDropThatFreesTheLine) {
  line().onDtr = [this](bool on) {
    if (!on) line().Say("\r\nOK\r\n", 5);
  };
  EXPECT_EQ(plov::HangUp("+++"), 1);
  EXPECT_EQ(StatusTexts(), Texts{"Dropping DTR successfully hung up phone."});
  EXPECT_TRUE(line().dtr);
  EXPECT_TRUE(line().sent.empty());
}

TEST_F(HangUpTest, EscapeAnswers) {
  struct Case {
    const char* name;
    bool echo;
    std::vector<std::string> afterEscape;
    std::vector<std::string> afterAth;
    std::vector<std::string> afterQuietAth;
    int result;
    const char* sent;
    const char* lastReport;
  };
  // After the escape, NO CARRIER ends at once; OK or an echoed escape leads to ATH; silence leads
  // to ATQ0E1H; an ATH that is never answered is sent three times and HangUp returns 0.
  for (const Case& c : {
           Case{"NO CARRIER",
                false,
                {"NO CARRIER"},
                {},
                {},
                1,
                "+++",
                "We got NO CARRIER from modem."},
           Case{"OK then ATH", false, {"OK"}, {"OK"}, {}, 1, "+++ATH\r", "Phone is hung up."},
           Case{"echoed escape", true, {}, {"OK"}, {}, 1, "+++ATH\r", "Phone is hung up."},
           Case{"silent, then ATQ0E1H",
                false,
                {},
                {},
                {"OK"},
                1,
                "+++\rATQ0E1H\r",
                "Phone is hung up."},
           Case{"ATH never answered",
                false,
                {"OK"},
                {},
                {},
                0,
                "+++ATH\rATH\rATH\r",
                "ERROR - phone is NOT hung up!"},
       }) {
    SCOPED_TRACE(c.name);
    line().sent.clear();
    line().echo = c.echo;
    testing_pc::StatusLog().clear();
    replies.clear();
    replies["+++"] = c.afterEscape;
    replies["ATH"] = c.afterAth;
    replies["ATQ0E1H"] = c.afterQuietAth;
    EXPECT_EQ(plov::HangUp("+++"), c.result);
    EXPECT_EQ(line().sent, c.sent);
    EXPECT_EQ(StatusTexts().back(), c.lastReport);
    EXPECT_TRUE(line().dtr);
  }
}

// Five rounds of the escape and ATQ0E1H go unanswered before HangUp gives up.
TEST_F(HangUpTest, ModemThatNeverAnswersGetsFiveEscapesThenDtr) {
  EXPECT_EQ(plov::HangUp("+++"), 0);
  EXPECT_EQ(line().sent, "+++\rATQ0E1H\r+++\rATQ0E1H\r+++\rATQ0E1H\r+++\rATQ0E1H\r+++\rATQ0E1H\r");
  EXPECT_EQ(StatusTexts().back(), "ERROR - phone is NOT hung up!");
  EXPECT_TRUE(line().dtr);
  // DTR: dropped for the first wait, raised, and dropped once more at the end.
  int drops = 0;
  for (size_t i = 1; i < line().modemControls.size(); ++i) {
    // Counts each change of bit 0 from set to clear between successive modem-control writes.
    drops += (line().modemControls[i - 1] & 1) && !(line().modemControls[i] & 1);
  }
  EXPECT_EQ(drops, 2);
}

TEST_F(HangUpTest, AbortDuringHangUpEndsEveryWaitAtOnce) {
  plov::TheSessionFlags().abortPending = true;
  // idles counts the fake platform's idle calls; with every wait ended by the abort, only the
  // fixed delays add to it.
  int before = rig.fake.platform.idles;
  EXPECT_EQ(plov::HangUp("+++"), 0);
  EXPECT_EQ(StatusTexts().back(), "ERROR - phone is NOT hung up!");
  // Only the delays pass: 5 x 2 s and the final 250 ms.
  EXPECT_EQ(rig.fake.platform.idles - before, 5 * 36 + 4);
}

}  // namespace
