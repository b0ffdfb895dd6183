// Whole transfer sessions on the hand-stepped PC: a Hayes modem and a PLOV
// receiver scripted on COM1, the status reports in text mode, and Escape
// pressed (through the callback) at chosen moments.

#include "transfer/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modem/ttrap.h"
#include "serial/comm.h"
#include "support/fake_line.h"
#include "support/plov_line.h"
#include "support/temp_dir.h"
#include "transfer/break_guards.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace {

using testing_pc::PlovLine;
using testing_pc::SerialRig;
using testing_pc::TempDir;

// The whole registration file: tab-separated fields ending in CR LF. The tests expect it to arrive
// as a single block.
const std::string kCard = "Ada\tLovelace\t1 Analytical Way\t\r\n";

// The callback of these tests: records every report and presses Escape
// while `escapeWhen` says so.
std::function<bool(const std::string& text)> escapeWhen;
// Results of the calls made from inside the callback.
std::vector<int16_t> reentryResults;
bool tryReentry = false;
const char* reentryFile = "";

// Besides recording, it can call RegisterByModem once from inside the callback. When escapeWhen
// matches, it requests the abort and returns 27, the ASCII code of Escape.
int16_t TestCallback(int16_t code) {
  testing_pc::RecordStatus(code);
  std::string text = plov::StatusOutputText();
  if (tryReentry) {
    // Cleared before the call, so that reports made during it cannot start yet another one.
    tryReentry = false;
    reentryResults.push_back(
        plov::RegisterByModem(TestCallback, 4, reentryFile, "1", "01", 2, 45, 1, 2400, 2, 2048, 0));
  }
  if (escapeWhen && escapeWhen(text)) {
    plov::RequestAbort();
    return 27;
  }
  return 0;
}

struct Args {
  std::string logonId = "01";
  int16_t firstPort = 1;
  int32_t baudRate = 2400;
  int16_t protocolType = 2;
  int16_t blockSize = 2048;
};

class SessionTest : public ::testing::Test {
 protected:
  // These globals outlive each test, so every test starts with no Escape, no re-entry and no
  // recorded results.
  SessionTest() {
    TempDir::WriteBytes(path, kCard);
    escapeWhen = nullptr;
    tryReentry = false;
    reentryResults.clear();
  }
  // The lambdas capture locals of the test body, so none may be kept past it.
  ~SessionTest() override { escapeWhen = nullptr; }

  int Register(const Args& a = Args()) {
    int r = plov::RegisterByModem(TestCallback, 4, path.c_str(), "18005550199", a.logonId.c_str(),
                                  2, 45, a.firstPort, a.baudRate, a.protocolType, a.blockSize, 0);
    // Every way out leaves the session idle and the port closed.
    EXPECT_FALSE(plov::TheSessionFlags().sessionActive);
    EXPECT_FALSE(plov::TheSessionFlags().abortRequested);
    EXPECT_FALSE(plov::TheSessionFlags().abortPending);
    EXPECT_FALSE(plov::BreakGuardsInstalled());
    EXPECT_FALSE(plov::MatchSlotsHeld());
    EXPECT_EQ(plov::TheComm().basePort, 0);
    return r;
  }
  std::vector<std::string> Texts() const { return testing_pc::StatusTexts(); }
  bool Said(const std::string& text) const {
    auto t = Texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Texts of levels 1-3, traces left out.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& r : testing_pc::StatusLog()) {
      if (r.code != 0) out.push_back(r.text);
    }
    return out;
  }

  SerialRig rig{{1}};
  PlovLine modem{rig, 1};
  TempDir dir;
  // PLOVAA.AAA in a fresh temporary directory; one test points it at a missing file instead.
  std::string path = dir.File("PLOVAA.AAA");
};

TEST_F(SessionTest, RegistrationGoesFromSearchToHangUp) {
  EXPECT_EQ(Register(), 0);
  ASSERT_EQ(modem.loginLines.size(), 1u);
  // 21 characters: the 18 of the login text, a blank and the first two characters of the key.
  EXPECT_EQ(modem.loginLines[0].substr(0, 21), "05801!2#2048$(1.6) " + modem.key.substr(0, 2));
  EXPECT_EQ(modem.blocks, (std::vector<std::string>{kCard}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Looking for modem on COM1 at 2400 baud.",
                            "Found a modem on COM1",
                            "Dialing the modem.",
                            "Logging in.",
                            "Waiting for login verification.",
                            "We received login verification.",
                            "Transmitting the registration.",
                            "Transmitting with the PLOV protocol",
                            "Tranmission successful",
                            "Hanging up the phone.",
                            "Sending +++ to modem.",
                            "We got an OK from modem.",
                            "Phone is hung up.",
                            "Registration successful!",
                        }));
  // ATH is the last command the modem saw, after the +++ escape.
  EXPECT_EQ(modem.commands.back(), "ATH");
}

TEST_F(SessionTest, ArgumentsOutOfRangeAreBroughtIntoIt) {
  struct Case {
    const char* name;
    Args args;
    std::string loginStart;
  };
  // Worked cases from the login lines: block 100 goes out as 128 and 4096 as 2048; protocols 1 and
  // 20 go out as 2; "AB CD" is cut to AB; an empty id becomes NO_ID. Ports 0 and 7 and rates 0 and
  // 14400 still start the search on COM1 at 2400.
  const std::vector<Case> cases = {
      {"port 0, block 100, protocol 1", {"01", 0, 2400, 1, 100}, "05801!2#128$(1.6) "},
      {"port 7, block 4096, protocol 20", {"01", 7, 2400, 20, 4096}, "05801!2#2048$(1.6) "},
      {"a blank cuts the logon id", {"AB CD", 1, 14400, 2, 2048}, "058AB!2#2048$(1.6) "},
      {"an empty logon id", {"", 1, 2400, 2, 2048}, "058NO_ID!2#2048$(1.6) "},
      {"rate 0 is taken as 2400", {"01", 1, 0, 2, 2048}, "05801!2#2048$(1.6) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_pc::StatusLog().clear();
    // So that loginLines[0] belongs to this case.
    modem.Reset();
    EXPECT_EQ(Register(c.args), 0);
    ASSERT_FALSE(modem.loginLines.empty());
    EXPECT_EQ(modem.loginLines[0].substr(0, c.loginStart.size()), c.loginStart);
    auto m = Messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], "Looking for modem on COM1 at 2400 baud.") << "COM1 first, at 2400";
    EXPECT_FALSE(std::any_of(m.begin(), m.end(), [](const std::string& t) {
      return t.find("unsupported") != t.npos || t == "Unsupported protocol!";
    }));
  }
}

TEST_F(SessionTest, UnsupportedProtocolIsReportedAndPlovUsedAllTheSame) {
  Args a;
  a.protocolType = 11;
  EXPECT_EQ(Register(a), 0);
  EXPECT_TRUE(Said("The ZMODEM protocol is unsupported at this time."));
  // The login still carries 11; only the transfer falls back to PLOV.
  EXPECT_EQ(modem.loginLines.at(0).substr(0, 15), "05801!11#2048$(");
  EXPECT_EQ(modem.blocks, (std::vector<std::string>{kCard}));
}

TEST_F(SessionTest, MissingFileGives101AndNoReportAtAll) {
  path = dir.File("NOSUCH.DAT");
  // 101 comes before any report or modem command, so the file is looked at before anything else.
  EXPECT_EQ(Register(), 101);
  EXPECT_TRUE(testing_pc::StatusLog().empty());
  EXPECT_TRUE(modem.commands.empty());
}

TEST_F(SessionTest, EscapeInEachPhaseGives110) {
  struct Case {
    const char* name;
    std::string at;  // Escape when this text is reported
    bool callPlaced;
    bool loginAnswered;
  };
  const std::vector<Case> cases = {
      {"modem search", "Looking for modem on COM1 at 2400 baud.", false, true},
      {"dial", "Dialing the modem.", false, true},
      // A receiver that is slow to answer (its "Login OK" would also pass
      // for the modem's OK to the DTR drop).
      {"login", "Waiting for login verification.", true, false},
      {"transfer", "Transmitting with the PLOV protocol", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_pc::StatusLog().clear();
    modem.Reset();
    escapeWhen = [&c](const std::string& text) { return text == c.at; };
    modem.onLogin = [&c](int, const std::string&) {
      return std::string(c.loginAnswered ? "Login OK #" : "");
    };
    // 110 in every phase, while +++ goes out only in the cases that got past the dial.
    EXPECT_EQ(Register(), 110);
    EXPECT_TRUE(Said("Aborting registration."));
    EXPECT_FALSE(Said("Registration successful!"));
    EXPECT_LE(modem.blocks.size(), 1u) << "the block in flight is not answered";
    bool escaped =
        std::find(modem.commands.begin(), modem.commands.end(), "+++") != modem.commands.end();
    EXPECT_EQ(escaped, c.callPlaced) << "a call that was placed is hung up";
    if (c.callPlaced) {
      EXPECT_TRUE(Said("Phone is hung up."));
    }
  }
  // The search ends without any hang-up: no call exists yet.
  escapeWhen = [](const std::string& text) {
    return text == "Looking for modem on COM1 at 2400 baud.";
  };
  testing_pc::StatusLog().clear();
  EXPECT_EQ(Register(), 110);
  // A search that is stopped reports no hang-up of any kind.
  EXPECT_FALSE(Said("Hanging up the phone."));
  EXPECT_FALSE(Said("Phone is already hung up."));
}

TEST_F(SessionTest, SecondEscapeDuringTheHangUpChangesNothing) {
  bool first = false;
  escapeWhen = [&first](const std::string& text) {
    // Latches: once the login wait has been reported, every later report, those of the hang-up
    // included, presses Escape again.
    first = first || text == "Waiting for login verification.";
    return first;  // Escape at every report from then on
  };
  modem.onLogin = [](int, const std::string&) { return std::string(); };
  // 110 from the first Escape; the later ones do not turn it into 109.
  EXPECT_EQ(Register(), 110);
  EXPECT_TRUE(Said("Phone is hung up.")) << "the hang-up's waits still work";
}

TEST_F(SessionTest, FirstEscapeDuringTheFinalHangUpGives109) {
  // A first Escape during the final hang-up makes all its waits end.
  escapeWhen = [](const std::string& text) { return text == "Hanging up the phone."; };
  // 109: the card was sent, but the phone could not be confirmed as hung up.
  EXPECT_EQ(Register(), 109);
  EXPECT_EQ(modem.blocks, (std::vector<std::string>{kCard}));
  EXPECT_TRUE(Said("ERROR - phone is NOT hung up!"));
  EXPECT_FALSE(Said("Registration successful!"));
  EXPECT_FALSE(Said("Aborting registration."));
}

TEST_F(SessionTest, ModemThatStaysOffHookGives109) {
  // The modem never confirms the hang-up, so a registration that is otherwise good ends in 109.
  modem.answerHangUp = false;
  EXPECT_EQ(Register(), 109);
  EXPECT_FALSE(Said("Registration successful!"));
}

TEST_F(SessionTest, FailuresAfterTheDialHangUp) {
  // Nobody at the other end verifies the login: 20 sends, then 107.
  modem.onLogin = [](int, const std::string&) { return std::string(); };
  EXPECT_EQ(Register(), 107);
  // Twenty login sends, as in the silent case of the login exchange.
  EXPECT_EQ(modem.loginLines.size(), 20u);
  EXPECT_TRUE(Said("Can't get login verification!"));
  EXPECT_TRUE(Said("Phone is hung up."));

  // Every block NAKed: 108 after three sends, reported as failed.
  modem.onLogin = nullptr;
  modem.onBlock = [](int, const std::string&) { return testing_pc::Nak(); };
  testing_pc::StatusLog().clear();
  EXPECT_EQ(Register(), 108);
  // Three sends of the one block, each NAKed, before 108.
  EXPECT_EQ(modem.blocks.size(), 3u);
  auto m = Messages();
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m.back(), "Registration failed!");
  EXPECT_TRUE(Said("Tranmission failed"));
  EXPECT_TRUE(Said("Phone is hung up."));

  // No modem on any port.
  modem.present = false;
  testing_pc::StatusLog().clear();
  // 104 when no modem is found on any port searched.
  EXPECT_EQ(Register(), 104);
  EXPECT_EQ(Messages().back(), "Can't find a modem!");
}

TEST_F(SessionTest, LogonIdTooLongForTheLoginLineIsNotSent) {
  Args a;
  // Sixty characters make the login line too long to be sent whole.
  a.logonId = std::string(60, 'x');
  EXPECT_EQ(Register(a), 107);
  EXPECT_TRUE(modem.loginLines.empty()) << "nothing cut short goes out";
  EXPECT_TRUE(Said("Can't get login verification!"));
  EXPECT_TRUE(Said("Phone is hung up."));
}

TEST_F(SessionTest, CallFromInsideTheCallbackIsRefused) {
  tryReentry = true;
  reentryFile = path.c_str();
  EXPECT_EQ(Register(), 0);
  // The inner call is refused with 102, while the outer one still ends in 0.
  EXPECT_EQ(reentryResults, (std::vector<int16_t>{102}));
}

}  // namespace
