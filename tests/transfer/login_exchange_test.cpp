// The login exchange against a scripted receiver on the hand-stepped line.

#include "transfer/login_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "serial/com_port.h"
#include "serial/comm.h"
#include "support/fake_line.h"
#include "support/plov_line.h"
#include "transfer/status.h"

namespace {

using testing_pc::Nak;
using testing_pc::PlovLine;
using testing_pc::SerialRig;

// The login line before its key: a line that goes out is this text, a blank, the key and a
// newline, as the first test checks.
constexpr const char* kLogin = "05801!2#2048$(1.6)";

class LoginExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens COM1 at 2400 baud with no parity, eight data bits and one stop bit; 0 means the port
    // opened.
    ASSERT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0);
    receiver.StartInDataMode("");
    // A level limit of 4 lets reports of levels 1 to 4 through to RecordStatus, so StatusTexts()
    // holds the waits that SendsBefore counts.
    plov::StatusOutputOpen(4, testing_pc::RecordStatus);
  }
  int Exchange(int32_t current = 2400, int32_t requested = 2400) {
    // Twenty is how many sends the exchange may use; key receives the key that goes out with the
    // login.
    return plov::LoginExchange(kLogin, key, 20, current, requested);
  }
  // How many times the line went out before the text was reported.
  int SendsBefore(const std::string& text) {
    int waits = 0;
    for (const std::string& t : testing_pc::StatusTexts()) {
      if (t == text) return waits;
      if (t == "Waiting for login verification.") ++waits;
    }
    // -1 means the text was never reported.
    return -1;
  }
  SerialRig rig{{1}};
  PlovLine receiver{rig, 1};
  // Zeroed, so it reads as an empty string until the exchange writes a key.
  char key[plov::kKeyBufferSize] = {};
};

TEST_F(LoginExchangeTest, VerifiedAtTheHashAndTheRestIsLeftForTheBlocks) {
  receiver.onLogin = [](int, const std::string&) { return std::string("Login OK #welcome"); };
  EXPECT_EQ(Exchange(), 1);
  ASSERT_EQ(receiver.loginLines.size(), 1u);
  EXPECT_EQ(receiver.loginLines[0], std::string(kLogin) + " " + receiver.key + "\n");
  EXPECT_EQ(std::string(key), receiver.key);
  EXPECT_EQ(testing_pc::StatusTexts().back(), "We received login verification.");
  // The first characters behind the # may still be on the line; all of them
  // reach the receive ring, none is eaten by the exchange.
  rig.fake.pc.Idle();
  rig.fake.pc.Idle();
  // "welcome" is seven characters, and all of them are still waiting in the ring.
  EXPECT_EQ(plov::CommRxCount(), 7);
}

TEST_F(LoginExchangeTest, RepliesDecideHowOftenTheLineGoesOut) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // to the 1st, 2nd, ... send; "" silence
    int result;
    size_t sends;
  };
  const std::string ok = "Login OK #";
  // In the second case the fourth NAK ends the exchange as verified, so the scripted OK is never
  // asked for. In the last case the two NAK passes come on top of the twenty silent ones, giving 2
  // + 20 = 22 sends.
  const std::vector<Case> cases = {
      {"three NAKs, then OK", {Nak(), Nak(), Nak(), ok}, 1, 4},
      {"the fourth NAK counts as verified", {Nak(), Nak(), Nak(), Nak(), ok}, 1, 4},
      {"NO CARRIER ends it at once", {"\r\nNO CARRIER\r\n"}, 0, 1},
      {"silence: twenty sends, one a second", {}, 0, 20},
      {"silence never used up by NAKs", {Nak(), "", Nak(), ""}, 0, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receiver.loginLines.clear();
    testing_pc::StatusLog().clear();
    receiver.onLogin = [&c](int i, const std::string&) {
      // Past the end of the script the receiver stays silent, so a short list ends in silent
      // passes.
      return static_cast<size_t>(i) < c.replies.size() ? c.replies[static_cast<size_t>(i)]
                                                       : std::string();
    };
    int idlesBefore = rig.fake.platform.idles;
    EXPECT_EQ(Exchange(), c.result);
    EXPECT_EQ(receiver.loginLines.size(), c.sends);
    if (c.sends == 20) {
      // Each idle counts as 55 ms here: 364 idles give 364 * 55 / 1000 = 20 seconds.
      int seconds = (rig.fake.platform.idles - idlesBefore) * 55 / 1000;
      EXPECT_GE(seconds, 19);
      EXPECT_LE(seconds, 22);
    }
    while (plov::CommRxCount() != 0) plov::CommReadChar();
  }
}

TEST_F(LoginExchangeTest, RateGoesBackOnceAfterSilentPasses) {
  const std::string trace6 = "6 login errors - Resetting baud rate to 2400 baud.";
  const std::string trace2 = "2 login errors - Resetting baud rate to 2400 baud.";
  // CONNECT 1200 after a search at 2400, and a receiver that never answers.
  receiver.onLogin = [](int, const std::string&) { return std::string(); };
  size_t divisorsBefore = rig.line(1).divisors.size();
  EXPECT_EQ(Exchange(1200, 2400), 0);
  EXPECT_EQ(SendsBefore(trace6), 5) << "the reset comes on the sixth pass";
  auto texts = testing_pc::StatusTexts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("login errors") != t.npos; }),
            1);
  ASSERT_EQ(rig.line(1).divisors.size(), divisorsBefore + 1);
  // 48 is the divisor for 2400 baud, 115200 / 2400.
  EXPECT_EQ(rig.line(1).divisors.back(), 48);

  // A NAK on the first pass keeps the attempts at 20: the reset comes on the
  // second pass.
  testing_pc::StatusLog().clear();
  receiver.loginLines.clear();
  receiver.onLogin = [](int i, const std::string&) { return i == 0 ? Nak() : std::string(); };
  EXPECT_EQ(Exchange(1200, 2400), 0);
  EXPECT_EQ(SendsBefore(trace2), 1);

  // Same rates: never a reset.
  testing_pc::StatusLog().clear();
  receiver.onLogin = [](int, const std::string&) { return std::string(); };
  EXPECT_EQ(Exchange(2400, 2400), 0);
  EXPECT_EQ(SendsBefore("1 login errors - Resetting baud rate to 2400 baud."), -1);
  // Two new divisors in all, one from each reset above. The exchange at equal rates adds none.
  EXPECT_EQ(rig.line(1).divisors.size(), divisorsBefore + 2);
}

TEST_F(LoginExchangeTest, ShortCrcTextIsSentAndKeptWithoutLeadingZeros) {
  // The CRC-32 of this login string is 3ecfh.
  const char* login = "05871136!2#2048$(1.6)";
  EXPECT_EQ(plov::LoginExchange(login, key, 20, 2400, 2400), 1);
  // Four hex digits, not padded to eight.
  EXPECT_STREQ(key, "3ecf");
  ASSERT_EQ(receiver.loginLines.size(), 1u);
  EXPECT_EQ(receiver.loginLines[0], std::string(login) + " 3ecf\n");
}

TEST_F(LoginExchangeTest, AbortEndsTheExchangeWithoutVerification) {
  // An abort stops the retries: a single login line goes out, and the result is 0, as for a login
  // that was never verified.
  rig.AbortAfter(5);
  receiver.onLogin = [](int, const std::string&) { return std::string(); };
  EXPECT_EQ(Exchange(), 0);
  EXPECT_EQ(receiver.loginLines.size(), 1u);
}

}  // namespace
