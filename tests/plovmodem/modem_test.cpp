// The modem's logic on a clock the tests move by hand: command lines and
// their answers, dialling, data mode and the "+++" escape.

#include "plovmodem/modem.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace plovmodem {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using namespace std::string_literals;

// Address the test phone book gives 18005551234; tests compare host.calls against it to check that
// dialling handed this exact address to StartCall.
constexpr char kEcho[] = "127.0.0.1:7001";

// Records every request the modem makes of its host instead of acting on it. Line and remote bytes
// pile up in strings, dialled addresses in calls, and hang-ups in a counter, so a test can read
// them and clear them between steps.
class FakeHost : public ModemHost {
 public:
  void ToLine(std::string_view bytes) override { line.append(bytes); }
  void ToRemote(std::string_view bytes) override { remote.append(bytes); }
  void StartCall(const std::string& address) override { calls.push_back(address); }
  void EndCall() override { ++ended; }
  void Log(std::string_view text) override { log.emplace_back(text); }

  std::string line;
  std::string remote;
  std::vector<std::string> calls;
  int ended = 0;
  std::vector<std::string> log;
};

// One reachable number and one that answers busy, with no default. Any other number finds nothing
// and is answered with NO CARRIER, as the UnknownNumber and EmptyNumber cases show.
PhoneBook TestBook() {
  PhoneBook book;
  book.Add("18005551234", {Destination::Kind::kTcp, kEcho});
  book.Add("5550000", {Destination::Kind::kBusy, ""});
  return book;
}

// Drives one Modem on a clock that moves only through Wait or direct edits of now. Timer behaviour
// therefore depends only on the durations a test adds, never on real time.
class ModemTest : public testing::Test {
 protected:
  // Types bytes on the line and returns what the modem sent back.
  std::string Type(std::string_view bytes) {
    // Passes the current clock with the bytes, so the modem can time guard periods from when bytes
    // arrive even when Tick is not called in between.
    modem.FromLine(bytes, now);
    return Out();
  }
  // Moves the clock first and then calls Tick, so any deadline that fell inside d fires now. What
  // it returns is what those deadlines produced, such as the OK that ends an escape's trailing
  // guard.
  std::string Wait(Clock::duration d) {
    now += d;
    modem.Tick(now);
    return Out();
  }
  // What the modem sent to the line since the last look.
  std::string Out() { return std::exchange(host.line, {}); }
  // An ASSERT inside a void helper returns only from the helper, so a failed dial still lets the
  // calling test go on. The final Out() drops the echo and the CONNECT, leaving the line buffer
  // empty for the test.
  void Connect() {
    Type("ATDT18005551234\r");
    ASSERT_EQ(modem.state(), Modem::State::kDialling);
    modem.CallConnected(now);
    ASSERT_EQ(modem.state(), Modem::State::kOnline);
    Out();
  }
  // Connected, then the escape typed with the guard times kept.
  void ConnectAndEscape() {
    // Waits a full second on each side of "+++". The escape cases bear out 20 ms per S12 unit: the
    // default 50 needs 1000 ms, 999 ms fails, and S12=10 needs 200 ms.
    Connect();
    Wait(seconds(1));
    Type("+++");
    ASSERT_EQ(Wait(seconds(1)), "\r\nOK\r\n");
    ASSERT_EQ(modem.state(), Modem::State::kOnlineCommand);
  }

  // Declared before modem because members are built in declaration order, and the Modem takes host
  // when it is constructed.
  FakeHost host;
  TimePoint now = TimePoint{} + std::chrono::hours(1);
  // 2400 is the speed named in "CONNECT 2400". ConnectReportsTheSpeedAsAskedFor varies it.
  Modem modem{host, TestBook(), 2400};
};

// name becomes the gtest parameter name through the lambda at the instantiation, so each name must
// be unique and use only letters, digits and underscores.
struct CommandCase {
  const char* name;
  std::vector<std::string> before;  // lines typed first; their answers are not checked
  std::string typed;
  std::string answer;
};

class CommandTable : public ModemTest, public testing::WithParamInterface<CommandCase> {};

// The before lines run on the same modem, so settings such as E0, V0 or Q1 carry into the checked
// line. Type discards their answers.
TEST_P(CommandTable, AnswersAsExpected) {
  for (const std::string& line : GetParam().before) Type(line);
  EXPECT_EQ(Type(GetParam().typed), GetParam().answer);
}

// "AT" padded with spaces to exactly kMaxCommandLine characters; for a limit of 40 that is AT plus
// 38 spaces. One more space gives ERROR, and A/ after an overlong line repeats the command before
// it.
const std::string kLongest = "AT" + std::string(Modem::kMaxCommandLine - 2, ' ');

// Each answer is the echo of the typed bytes followed by a result. V1 frames results as
// "\r\n...\r\n"; V0 sends digits and "\r" (0 OK, 4 ERROR, 7 BUSY here). E0 removes the echo and Q1
// removes the result. ATE0 is still echoed because the change applies after its line. A/ runs with
// no return, and with no earlier command it answers OK.
INSTANTIATE_TEST_SUITE_P(
    Modem, CommandTable,
    testing::Values(
        CommandCase{"BareAt", {}, "AT\r", "AT\r\r\nOK\r\n"},
        CommandCase{"LowerCase", {}, "at\r", "at\r\r\nOK\r\n"},
        CommandCase{"MixedCase", {}, "aT e1\r", "aT e1\r\r\nOK\r\n"},
        CommandCase{"ProbeCommand", {}, "ATE1V1Q0\r", "ATE1V1Q0\r\r\nOK\r\n"},
        CommandCase{"SetupCommand", {}, "ATX2M1\r", "ATX2M1\r\r\nOK\r\n"},
        CommandCase{"ManyCommands", {}, "ATB0L2X4M1&C1&D2H0\r", "ATB0L2X4M1&C1&D2H0\r\r\nOK\r\n"},
        CommandCase{"UnknownCommand", {}, "ATY\r", "ATY\r\r\nERROR\r\n"},
        CommandCase{"UnknownAmpersand", {}, "AT&Q\r", "AT&Q\r\r\nERROR\r\n"},
        CommandCase{"ArgumentOutOfRange", {}, "ATE2\r", "ATE2\r\r\nERROR\r\n"},
        CommandCase{"ErrorAfterGoodCommands", {}, "ATE1X9\r", "ATE1X9\r\r\nERROR\r\n"},
        CommandCase{"EchoOffAppliesAfterTheLine", {}, "ATE0\r", "ATE0\r\r\nOK\r\n"},
        CommandCase{"EchoOff", {"ATE0\r"}, "AT\r", "\r\nOK\r\n"},
        CommandCase{"NumericResults", {}, "ATV0\r", "ATV0\r0\r"},
        CommandCase{"NumericError", {"ATV0\r"}, "ATY\r", "ATY\r4\r"},
        CommandCase{"Quiet", {}, "ATQ1\r", "ATQ1\r"},
        CommandCase{"QuietOffAgain", {"ATQ1\r"}, "ATQ0\r", "ATQ0\r\r\nOK\r\n"},
        CommandCase{"QuietHidesErrors", {"ATQ1\r"}, "ATY\r", "ATY\r"},
        CommandCase{"ResetRestoresDefaults",
                    {"ATE0V0Q1S7=9\r", "ATZ\r"},
                    "ATS7?\r",
                    "ATS7?\r\r\n050\r\n\r\nOK\r\n"},
        CommandCase{"ResetAnswersWithDefaults", {"ATE0V0\r"}, "ATZ\r", "\r\nOK\r\n"},
        CommandCase{"FactoryDefaults", {"ATE0V0\r"}, "AT&F\r", "\r\nOK\r\n"},
        CommandCase{
            "RegisterWriteAndRead", {}, "ATS7=30S7?\r", "ATS7=30S7?\r\r\n030\r\n\r\nOK\r\n"},
        CommandCase{"GuardTimeDefault", {}, "ATS12?\r", "ATS12?\r\r\n050\r\n\r\nOK\r\n"},
        CommandCase{"NoSuchRegister", {}, "ATS100=1\r", "ATS100=1\r\r\nERROR\r\n"},
        CommandCase{"RegisterValueTooLarge", {}, "ATS7=256\r", "ATS7=256\r\r\nERROR\r\n"},
        CommandCase{"RegisterWithoutNumber", {}, "ATS=5\r", "ATS=5\r\r\nERROR\r\n"},
        CommandCase{
            "HugeArgumentDoesNotWrap", {}, "ATS7=4294967297\r", "ATS7=4294967297\r\r\nERROR\r\n"},
        CommandCase{"Information",
                    {},
                    "ATI\r",
                    "ATI\r\r\nplovmodem 1.0 Hayes-compatible emulator\r\n\r\nOK\r\n"},
        CommandCase{"NoiseBeforeAttention", {}, "x+AT\r", "x+AT\r\r\nOK\r\n"},
        CommandCase{"EscapeTypedInCommandMode", {}, "+++ATH\r", "+++ATH\r\r\nOK\r\n"},
        CommandCase{"LineFeedAfterReturn", {}, "AT\r\n", "AT\r\r\nOK\r\n\n"},
        CommandCase{"BackspaceEditsTheLine", {}, "ATY\b\r", "ATY\b\r\r\nOK\r\n"},
        CommandCase{"RepeatLastCommand", {"ATS7=33\r", "ATS7?\r"}, "A/", "A/\r\n033\r\n\r\nOK\r\n"},
        CommandCase{"RepeatWithNothingBefore", {}, "A/", "A/\r\nOK\r\n"},
        CommandCase{"LongestCommandLine", {}, kLongest + "\r", kLongest + "\r\r\nOK\r\n"},
        CommandCase{"CommandLineTooLong", {}, kLongest + " \r", kLongest + " \r\r\nERROR\r\n"},
        CommandCase{
            "TooLongIsNotRepeated", {"ATS7?\r", kLongest + "Y\r"}, "A/", "A/\r\n050\r\n\r\nOK\r\n"},
        CommandCase{"OnlineWithoutCall", {}, "ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
        CommandCase{"HangUpWithoutCall", {}, "ATH\r", "ATH\r\r\nOK\r\n"},
        CommandCase{"UnknownNumber", {}, "ATDT5551234\r", "ATDT5551234\r\r\nNO CARRIER\r\n"},
        CommandCase{"EmptyNumber", {}, "ATDT\r", "ATDT\r\r\nNO CARRIER\r\n"},
        CommandCase{"NotADialString", {}, "ATDTX1\r", "ATDTX1\r\r\nERROR\r\n"},
        CommandCase{"BusyNumber", {}, "ATDT5550000\r", "ATDT5550000\r\r\nBUSY\r\n"},
        CommandCase{"BusyNotDetectedBelowX3",
                    {"ATX2\r"},
                    "ATDT5550000\r",
                    "ATDT5550000\r\r\nNO CARRIER\r\n"},
        CommandCase{"BusyNumeric", {"ATV0\r"}, "ATDT5550000\r", "ATDT5550000\r7\r"}),
    [](const testing::TestParamInfo<CommandCase>& test) { return std::string(test.param.name); });

// Lookup first matches all digits of the dialled string, ignoring letters and punctuation, then
// the digits after its last comma. "9,18005551234" has no entry for 918005551234, so 18005551234
// answers. "8,18005551234" matches viaNine on all digits first. "18005551234,9" fails both ways,
// and the prefix "1800555123" matches nothing.
TEST(PhoneBook, MatchesAllDigitsFirstThenTheNumberAfterTheLastComma) {
  PhoneBook book;
  const Destination receiver{Destination::Kind::kTcp, "receiver:1"};
  const Destination viaNine{Destination::Kind::kTcp, "switchboard:2"};
  const Destination busy{Destination::Kind::kBusy, ""};
  book.Add("18005551234", receiver);
  book.Add("8,18005551234", viaNine);  // entered as dialled; its digits are 818005551234
  book.Add("5550000", busy);

  struct {
    const char* dialled;
    std::optional<Destination> reached;
  } cases[] = {
      {"18005551234", receiver},
      {"T1-800-555-1234", receiver},
      {"P 1 (800) 555.1234;", receiver},
      {"9,18005551234", receiver},
      {"9,,18005551234", receiver},
      {"W9,1,18005551234", receiver},
      {"8,18005551234", viaNine},
      {"818005551234", viaNine},
      {"9,5550000", busy},
      {"1800555123", std::nullopt},
      {"18005551234,9", std::nullopt},
      {"", std::nullopt},
      {",,,T", std::nullopt},
  };
  // The streamed dialled string labels whichever case fails.
  for (const auto& c : cases) EXPECT_EQ(book.Lookup(c.dialled), c.reached) << c.dialled;

  // The default catches numbers with no entry, but entries still win, and a string with no digits
  // reaches nothing.
  const Destination fallback{Destination::Kind::kTcp, "fallback:3"};
  book.SetDefault(fallback);
  EXPECT_EQ(book.Lookup("777"), fallback);
  EXPECT_EQ(book.Lookup("9,18005551234"), receiver);
  EXPECT_EQ(book.Lookup(","), std::nullopt) << "no digits reach nothing, not even the default";
}

// Dialling echoes only; no result appears until CallConnected, which then prints CONNECT with the
// constructor's speed.
TEST_F(ModemTest, DialConnectsAndPassesDataBothWays) {
  EXPECT_EQ(Type("ATDT9,18005551234\r"), "ATDT9,18005551234\r");
  EXPECT_EQ(host.calls, std::vector<std::string>{kEcho});
  modem.CallConnected(now);
  EXPECT_EQ(Out(), "\r\nCONNECT 2400\r\n");

  // While online, typed bytes go to the remote unchanged and are neither echoed nor parsed, so
  // "ATH\r" does not hang up.
  EXPECT_EQ(Type("ATH\r+\x01\xff"), "") << "no echo and no commands while online";
  EXPECT_EQ(host.remote, "ATH\r+\x01\xff");
  // The s suffix keeps the embedded NULs in the std::string. Bytes that look like result codes
  // pass from remote to line unchanged.
  const std::string binary = "\r\nOK\r\n\0\xfe+++\0"s;
  modem.FromRemote(binary);
  EXPECT_EQ(Out(), binary);
  EXPECT_EQ(host.ended, 0);
}

TEST_F(ModemTest, ConnectReportsTheSpeedAsAskedFor) {
  struct {
    const char* setup;
    unsigned speed;
    std::string answer;
  } cases[] = {
      {"AT\r", 2400, "\r\nCONNECT 2400\r\n"},
      {"AT\r", 14400, "\r\nCONNECT 14400\r\n"},
      {"ATX0\r", 2400, "\r\nCONNECT\r\n"},
      {"ATV0\r", 2400, "10\r"},
      {"ATV0\r", 1200, "5\r"},
      {"ATV0X0\r", 2400, "1\r"},
      {"ATV0\r", 14400, "1\r"},
  };
  for (const auto& c : cases) {
    FakeHost fresh;
    Modem m(fresh, TestBook(), c.speed);
    m.FromLine(c.setup, now);
    m.FromLine("ATDT18005551234\r", now);
    fresh.line.clear();
    m.CallConnected(now);
    EXPECT_EQ(fresh.line, c.answer) << c.setup << " at " << c.speed;
  }
}

// A refused call answers NO CARRIER at once instead of waiting for the S7 deadline, and the modem
// takes commands again.
TEST_F(ModemTest, RefusedCallAnswersNoCarrierAtOnce) {
  Type("ATDT18005551234\r");
  modem.CallFailed("Connection refused");
  EXPECT_EQ(Out(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(modem.state(), Modem::State::kCommand);
  EXPECT_EQ(Type("AT\r"), "AT\r\r\nOK\r\n");
}

// S7=5 puts the dial deadline five seconds after dialling. 4999 ms passes silently, and one more
// millisecond fires NO CARRIER and EndCall.
TEST_F(ModemTest, UnansweredDialGivesUpAfterS7Seconds) {
  Type("ATS7=5\r");
  Type("ATDT18005551234\r");
  EXPECT_EQ(modem.NextDeadline(), now + seconds(5));
  EXPECT_EQ(Wait(milliseconds(4999)), "");
  EXPECT_EQ(Wait(milliseconds(1)), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(host.ended, 1);
  modem.CallConnected(now);  // a late answer finds nobody waiting
  EXPECT_EQ(modem.state(), Modem::State::kCommand);
}

// The first byte, "\r", abandons the dial and is used up. NO CARRIER comes before the echo of the
// following "AT\r".
TEST_F(ModemTest, AnyCharacterAbandonsTheDial) {
  Type("ATDT18005551234\r");
  EXPECT_EQ(Type("\rAT\r"), "\r\nNO CARRIER\r\nAT\r\r\nOK\r\n");
  EXPECT_EQ(host.ended, 1);
  EXPECT_EQ(modem.state(), Modem::State::kCommand);
}

// After the escape the call stays up. Dialling answers ERROR, remote data is not written to the
// line, and ATO resumes with CONNECT. A second escape followed by ATH ends the call.
TEST_F(ModemTest, EscapeKeepsTheCallForOnlineAndHangUp) {
  ConnectAndEscape();
  EXPECT_EQ(host.remote, "+++") << "the escape characters reach the remote side too";
  EXPECT_EQ(Type("ATDT18005551234\r"), "ATDT18005551234\r\r\nERROR\r\n");
  modem.FromRemote("held back");
  EXPECT_EQ(Out(), "") << "remote data is not mixed into command answers";

  EXPECT_EQ(Type("ATO\r"), "ATO\r\r\nCONNECT 2400\r\n");
  EXPECT_EQ(modem.state(), Modem::State::kOnline);
  Wait(seconds(1));
  Type("+++");
  Wait(seconds(1));
  EXPECT_EQ(Type("ATH\r"), "ATH\r\r\nOK\r\n");
  EXPECT_EQ(host.ended, 1);
  EXPECT_EQ(modem.state(), Modem::State::kCommand);
}

TEST_F(ModemTest, GuardTimeEndsBeforeBytesThatArriveLater) {
  // The poll loop may hand over the next command before it runs the
  // timers; the guard time that ran out in between still counts.
  Connect();
  Wait(seconds(1));
  Type("+++");
  now += seconds(2);
  // The OK for the escape that ran out before FromLine's now comes ahead of the ATH echo.
  EXPECT_EQ(Type("ATH\r"), "\r\nOK\r\nATH\r\r\nOK\r\n");
  EXPECT_EQ(host.ended, 1);
}

// The remote side ending the call answers NO CARRIER online and in online-command mode alike. ATO
// then has no call to resume.
TEST_F(ModemTest, RemoteHangUpAnswersNoCarrier) {
  Connect();
  modem.CallDropped("closed");
  EXPECT_EQ(Out(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(modem.state(), Modem::State::kCommand);

  ConnectAndEscape();
  modem.CallDropped("reset");
  EXPECT_EQ(Out(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(Type("ATO\r"), "ATO\r\r\nNO CARRIER\r\n");
}

// By default a DTR drop hangs up with NO CARRIER. After &D0 it leaves the call online.
TEST_F(ModemTest, DtrDropHangsUpUnlessToldToIgnoreIt) {
  Connect();
  modem.DtrDropped();
  EXPECT_EQ(Out(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(host.ended, 1);

  Type("AT&D0\r");
  Connect();
  modem.DtrDropped();
  EXPECT_EQ(modem.state(), Modem::State::kOnline);
}

// A closed line ends the call with no result and throws away the half-typed "ATS7". So "=5\r" is
// only echoed, and S7 keeps its default 50.
TEST_F(ModemTest, ClosingTheLineHangsUpSilentlyAndForgetsTheHalfLine) {
  Connect();
  modem.LineClosed();
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(host.ended, 1);
  EXPECT_EQ(modem.state(), Modem::State::kCommand);

  Type("ATS7");
  modem.LineClosed();
  EXPECT_EQ(Type("=5\r"), "=5\r") << "the next user's bytes do not finish the old line";
  EXPECT_EQ(Type("ATS7?\r"), "ATS7?\r\r\n050\r\n\r\nOK\r\n");
}

// ATZ in online-command mode also ends the held call.
TEST_F(ModemTest, ResetHangsUp) {
  ConnectAndEscape();
  EXPECT_EQ(Type("ATZ\r"), "ATZ\r\r\nOK\r\n");
  EXPECT_EQ(host.ended, 1);
  EXPECT_EQ(modem.state(), Modem::State::kCommand);
}

TEST(ModemNoise, RandomBytesAndEventsKeepTheCallBookkeepingStraight) {
  // The line may carry anything at any time and the network may answer at
  // any moment: whatever happens, a call is open on the host exactly while
  // the modem is dialling or in a call, and one step never floods the line.
  class StrictHost : public FakeHost {
   public:
    // overlaps counts each StartCall made while an earlier call is still open.
    void StartCall(const std::string& address) override {
      if (open) ++overlaps;
      open = true;
      FakeHost::StartCall(address);
    }
    void EndCall() override {
      open = false;
      FakeHost::EndCall();
    }
    bool open = false;
    int overlaps = 0;
  } host;
  Modem modem(host, TestBook(), 2400);
  // A fixed seed makes every run take the same path, so a failing step number can be reproduced.
  std::mt19937 random(20261212);
  TimePoint now{};
  int onlineCommandSteps = 0;
  // Whole commands now and then, so that the noise also dials and escapes.
  const std::vector<std::string> pieces = {"ATDT18005551234\r",
                                           "ATDT5550000\r",
                                           "ATDT9,1\r",
                                           "ATO\r",
                                           "ATH\r",
                                           "ATZ\r",
                                           "A/",
                                           "+++",
                                           "+",
                                           "ATS12=1\r",
                                           "ATE0Q1V0\r",
                                           "AT&F\r",
                                           "ATS2?\r",
                                           "\r",
                                           "\n",
                                           "\b",
                                           "AT",
                                           "\x80\xff",
                                           "x"};
  // Of 16 outcomes, 6 type one to three pieces, 5 advance the clock up to 1.5 s, 2 connect, 1
  // sends remote data, 1 refuses the call, and 1 drops the call or closes the line.
  for (int step = 0; step < 200000; ++step) {
    host.line.clear();
    const unsigned what = random() % 16;
    if (what < 6) {
      std::string bytes;
      for (auto n = 1 + random() % 3; n > 0; --n) bytes += pieces[random() % pieces.size()];
      modem.FromLine(bytes, now);
    } else if (what < 11) {
      now += milliseconds(random() % 1500);
      modem.Tick(now);
    } else if (what < 13) {
      modem.CallConnected(now);
    } else if (what == 13) {
      modem.FromRemote("data");
    } else if (what == 14) {
      modem.CallFailed("refused");
    } else {
      random() % 2 ? modem.CallDropped("reset") : modem.LineClosed();
    }
    // The invariant the whole run checks: the host has a call open exactly while the modem is
    // dialling or in a call.
    const bool calling = modem.InCall() || modem.state() == Modem::State::kDialling;
    ASSERT_EQ(host.open, calling) << "step " << step;
    // Each step's output is cleared at the top of the loop, so this bounds one step.
    ASSERT_LT(host.line.size(), 4096u) << "step " << step;
    if (modem.state() == Modem::State::kOnlineCommand) ++onlineCommandSteps;
  }
  EXPECT_EQ(host.overlaps, 0);
  // These counts show the random pieces really reached dialling and the escape, rather than the
  // invariant passing trivially.
  EXPECT_GT(host.calls.size(), 100u) << "the noise reaches the dialler";
  EXPECT_GT(onlineCommandSteps, 20) << "and the escape";
}

// One step of an escape attempt: wait, then type.
struct Step {
  // Milliseconds the clock moves before typed is sent.
  int waitMs;
  std::string typed;
};

struct EscapeCase {
  const char* name;
  std::vector<std::string> setup;  // commands before the call
  std::vector<Step> steps;         // after CONNECT
  // How far the clock moves after the last step before the answer is read; the escape needs the
  // full trailing guard.
  int guardMs;                     // the wait after the last step
  bool escapes;
};

class EscapeTable : public ModemTest, public testing::WithParamInterface<EscapeCase> {};

// Every typed byte reaches the remote, including the pluses of a successful escape. "+" then "+++"
// 1001 ms later starts a fresh run, while a 1001 ms gap inside a run breaks it. S2 above 127
// disables the escape, and S2=45 makes '-' the escape character.
TEST_P(EscapeTable, RecognisesTheEscapeOnlyWithItsGuardTimes) {
  for (const std::string& line : GetParam().setup) Type(line);
  Connect();
  for (const Step& step : GetParam().steps) {
    Wait(milliseconds(step.waitMs));
    Type(step.typed);
  }
  const std::string answer = Wait(milliseconds(GetParam().guardMs));
  if (GetParam().escapes) {
    EXPECT_EQ(answer, "\r\nOK\r\n");
    EXPECT_EQ(modem.state(), Modem::State::kOnlineCommand);
  } else {
    EXPECT_EQ(answer, "");
    EXPECT_EQ(modem.state(), Modem::State::kOnline);
  }
  std::string sent;
  for (const Step& step : GetParam().steps) sent += step.typed;
  EXPECT_EQ(host.remote, sent);
}

INSTANTIATE_TEST_SUITE_P(
    Modem, EscapeTable,
    testing::Values(
        EscapeCase{"AllAtOnce", {}, {{1000, "+++"}}, 1000, true},
        EscapeCase{"SpreadWithinGuard", {}, {{1000, "+"}, {1000, "+"}, {1000, "+"}}, 1000, true},
        EscapeCase{"AfterData", {}, {{0, "data"}, {1000, "+++"}}, 1000, true},
        EscapeCase{"SilenceBeforeTooShort", {}, {{0, "data"}, {999, "+++"}}, 1000, false},
        EscapeCase{"RightAfterConnect", {}, {{500, "+++"}}, 1000, false},
        EscapeCase{"SilenceAfterTooShort", {}, {{1000, "+++"}}, 999, false},
        EscapeCase{"DataInsideTrailingGuard", {}, {{1000, "+++"}, {999, "x"}}, 1000, false},
        EscapeCase{"FourPluses", {}, {{1000, "++++"}}, 1000, false},
        EscapeCase{"PlusesTooFarApart", {}, {{1000, "+"}, {1001, "+"}, {0, "+"}}, 1000, false},
        EscapeCase{"LateRunStartsAfresh", {}, {{1000, "+"}, {1001, "+++"}}, 1000, true},
        EscapeCase{"DataBeforeThePluses", {}, {{1000, "a+++"}}, 1000, false},
        EscapeCase{"ShorterGuardFromS12", {"ATS12=10\r"}, {{200, "+++"}}, 200, true},
        EscapeCase{"OtherEscapeCharacter", {"ATS2=45\r"}, {{1000, "---"}}, 1000, true},
        EscapeCase{"PlusIsDataWithOtherEscape", {"ATS2=45\r"}, {{1000, "+++"}}, 1000, false},
        EscapeCase{"EscapeDisabledAbove127", {"ATS2=200\r"}, {{1000, "+++"}}, 1000, false}),
    [](const testing::TestParamInfo<EscapeCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace plovmodem
