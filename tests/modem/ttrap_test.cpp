/*
 * Tests ttrap, SendAndAwait and ReadUntil, which wait on COM1's receive ring for one of several
 * strings, for a command's reply, or for a terminator. Each wait has a time-out in hundredths of a
 * second, and an abort request also ends it. The fixture opens COM1 at 2400 baud, 8N1, before
 * every test. Remaining drains what a wait left unread, and AllTimersFree checks that no timer
 * slot leaked. Time is measured in fake platform idles of one tick each, so 18 idles are about one
 * second. Status output is recorded to check error text and the code-mode heartbeat.
 */
#include "modem/ttrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "serial/com_port.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "support/fake_line.h"
#include "support/list_end.h"
#include "transfer/result_codes.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace {

using testing_pc::kEnd;
using testing_pc::SerialRig;
using testing_pc::StatusLog;

struct TtrapTest : ::testing::Test {
  SerialRig rig;
  TtrapTest() { EXPECT_EQ(plov::OpenComPort("1", 2400, 'N', 8, 1), 0); }
  testing_pc::FakeLine& line() { return rig.line(1); }
  int idles() const { return rig.fake.platform.idles; }
  std::string Remaining() {
    std::string rest;
    while (plov::CommRxCount() != 0) rest.push_back(static_cast<char>(plov::CommReadChar()));
    return rest;
  }
  // Every timer is free again: ten can be started.
  bool AllTimersFree() {
    bool free = true;
    // A negative result from TimerStart means a slot was still held. TimersReset then frees the
    // probes' own timers, so that the test's later waits have slots.
    for (int i = 0; i < plov::kTimerSlots; ++i) free = free && plov::TimerStart(1) >= 0;
    plov::TimersReset();
    return free;
  }
};

TEST_F(TtrapTest, ReturnsAtTheLastCharacterOfTheMatchAndLeavesTheRest) {
  line().Say("ATH\r\nNO CARRIER\r\n");
  // The result is the zero-based index of the matched string. The echoed "ATH" is skipped, and
  // reading stops at the R that ends NO CARRIER, so the "\r\n" after it stays in the ring.
  EXPECT_EQ(plov::ttrap(200, "OK", "NO CARRIER", kEnd), 1);
  EXPECT_EQ(Remaining(), "\r\n");

  line().Say("CONNECT 2400\r\n");
  EXPECT_EQ(plov::ttrap(4500, "CONNECT", "NO CARRIER", "BUSY", "NO DIAL TONE", kEnd), 0);
  EXPECT_EQ(Remaining(), " 2400\r\n");
  EXPECT_TRUE(AllTimersFree());
}

TEST_F(TtrapTest, FirstGivenStringWinsWhenBothEndTheText) {
  line().Say("NO CARRIER");
  // After the final R both strings end the text. The string listed first gets index 0 either way.
  EXPECT_EQ(plov::ttrap(200, "CARRIER", "NO CARRIER", kEnd), 0);
  line().Say("NO CARRIER");
  EXPECT_EQ(plov::ttrap(200, "NO CARRIER", "CARRIER", kEnd), 0);
}

TEST_F(TtrapTest, CharactersWaitingBeforeTheCallCount) {
  line().Say("OK\r\n");
  // One idle moves the bytes into the ring before the call, so ttrap matches them without idling.
  rig.fake.pc.Idle();
  int before = idles();
  EXPECT_EQ(plov::ttrap(100, "OK", kEnd), 0);
  EXPECT_EQ(idles(), before) << "no wait needed";
}

TEST_F(TtrapTest, BadArgumentsReturnMinusOneWithoutReading) {
  plov::StatusOutputOpen(4, testing_pc::RecordStatus);
  line().Say("OK");
  rig.fake.pc.Idle();
  int before = idles();
  // Fifteen characters plus a terminator need 16 bytes in a 15-byte slot, so the call fails before
  // anything is read. An empty list fails in the same way, and "OK" stays in the ring, which is
  // why the ring still counts 2.
  EXPECT_EQ(plov::ttrap(100, "OK", "123456789012345", kEnd), -1);
  EXPECT_EQ(plov::ttrap(100, kEnd), -1);
  EXPECT_EQ(idles(), before);
  EXPECT_EQ(plov::CommRxCount(), 2);
  EXPECT_EQ(testing_pc::StatusTexts(),
            (std::vector<std::string>{"Error - attempt to copy 15 bytes into 15 bytes of space.",
                                      "        the string was >123456789012345<",
                                      "internal ttrap() error!"}));
  // The same "OK" is still waiting and now matches as index 1.
  EXPECT_EQ(plov::ttrap(100, "12345678901234", "OK", kEnd), 1) << "14 characters fit";
}

TEST_F(TtrapTest, TimesOutAfterTheGivenHundredthsAndFreesItsTimers) {
  line().Say("garbage without the answer");
  int before = idles();
  EXPECT_EQ(plov::ttrap(100, "OK", kEnd), plov::kWaitTimedOut);
  // 100 hundredths is one second, which is exactly 18 idles of about 55 ms.
  EXPECT_EQ(idles() - before, 18);
  EXPECT_TRUE(AllTimersFree());
}

TEST_F(TtrapTest, NoFreeTimerIsATimeOutThatLeaksNothing) {
  // Only one slot is left. ttrap takes it for the overall time-out, finds none for the code-mode
  // heartbeat, and gives it back. The TimerStart below then holds that last slot, so the next two
  // calls have no timer at all, even when there is no time-out.
  for (int i = 0; i < plov::kTimerSlots - 1; ++i) plov::TimerStart(1000);
  plov::SetStatusCodeMode(1);
  plov::StatusOutputOpen(4, testing_pc::RecordStatus);
  EXPECT_EQ(plov::ttrap(100, "OK", kEnd), plov::kWaitTimedOut) << "no timer for the heartbeat";
  EXPECT_GE(plov::TimerStart(1000), 0) << "the overall timer was given back";
  EXPECT_EQ(plov::ttrap(100, "OK", kEnd), plov::kWaitTimedOut);
  EXPECT_EQ(plov::ttrap(0, "OK", kEnd), plov::kWaitTimedOut) << "heartbeat still needs one";
}

TEST_F(TtrapTest, WithoutTimeOutWaitsUntilAbort) {
  // A time-out of 0 means no time limit, so only the abort after 5000 idles ends the wait.
  rig.AbortAfter(5000);
  EXPECT_EQ(plov::ttrap(0, "OK", kEnd), plov::kWaitAborted);
  EXPECT_GE(idles(), 5000);
  EXPECT_TRUE(AllTimersFree());
}

TEST_F(TtrapTest, CodeModeKeepsTheCallbackAliveAboutOncePerSecond) {
  plov::StatusOutputOpen(4, testing_pc::RecordStatus);
  EXPECT_EQ(plov::ttrap(1000, "OK", kEnd), plov::kWaitTimedOut);
  EXPECT_TRUE(StatusLog().empty()) << "text mode: nobody is called";

  plov::SetStatusCodeMode(1);
  EXPECT_EQ(plov::ttrap(1000, "OK", kEnd), plov::kWaitTimedOut);
  // Ten seconds with a heartbeat about once per second gives 9 to 11 callback calls, each with
  // code 0.
  EXPECT_GE(StatusLog().size(), 9u);
  EXPECT_LE(StatusLog().size(), 11u);
  for (const auto& r : StatusLog()) EXPECT_EQ(r.code, 0);
}

int polls = 0;
// Counts the code-0 heartbeats. On the third one it requests an abort and returns 27, the escape
// key code.
int16_t EscapeOnThirdPoll(int16_t code) {
  if (code == 0 && ++polls == 3) {
    plov::RequestAbort();
    return 27;
  }
  return 0;
}

TEST_F(TtrapTest, EscapeSeenByTheCallbackEndsTheWait) {
  polls = 0;
  plov::SetStatusCodeMode(1);
  plov::StatusOutputOpen(4, EscapeOnThirdPoll);
  int before = idles();
  EXPECT_EQ(plov::ttrap(0, "OK", kEnd), plov::kWaitAborted);
  // The third poll comes two heartbeats in; the wait ends on its next pass.
  EXPECT_GE(idles() - before, 2 * 18);
  EXPECT_LE(idles() - before, 2 * 18 + 1);
  EXPECT_TRUE(plov::TheSessionFlags().abortRequested);
  // The flag stays set after the wait, so even a wait with a time-out aborts at once.
  EXPECT_EQ(plov::ttrap(4500, "OK", kEnd), plov::kWaitAborted) << "until the session clears it";
}

TEST_F(TtrapTest, LongNoiseIsWindowedAndMatchesStraddlingCompactionAreFound) {
  // The noise lengths run across the point where ttrap compacts its text. Each match must still be
  // found, and the ring must be emptied through the last character of the match.
  for (int noise = 95; noise <= 140; ++noise) {
    line().Say(std::string(static_cast<size_t>(noise), '#') + "NO DIAL TONE");
    ASSERT_EQ(plov::ttrap(300, "BUSY", "NO DIAL TONE", kEnd), 1) << noise;
    ASSERT_EQ(plov::CommRxCount(), 0);
  }
  line().Say(std::string(300, 'z') + "OK");
  EXPECT_EQ(plov::ttrap(300, "OK", kEnd), 0);
}

TEST_F(TtrapTest, SendAndAwaitRepeatsTheCommand) {
  int commands = 0;
  // The fake modem answers only the second AT it receives.
  line().onCommand = [&](const std::string& c) {
    if (c == "AT" && ++commands == 2) line().Say("\r\nOK\r\n", 3);
  };
  // SendAndAwait sends the command up to 2 times. It returns 1 when OK arrived, which here happens
  // after the second send, and 0 when both tries time out, as in the next call.
  EXPECT_EQ(plov::SendAndAwait("AT\r", "OK", 100, 2), 1);
  EXPECT_EQ(line().sent, "AT\rAT\r");
  EXPECT_EQ(plov::SendAndAwait("AT\r", "OK", 100, 2), 0);
  EXPECT_EQ(line().sent, "AT\rAT\rAT\rAT\r");
  rig.AbortAfter(3);
  EXPECT_EQ(plov::SendAndAwait("AT\r", "OK", 100, 2), plov::kWaitAborted);
}

// capacity is passed in length, and length is the value expected back in it.
struct ReadUntilCase {
  const char* input;
  int16_t capacity;
  int result;
  const char* text;
  int16_t length;
};

TEST_F(TtrapTest, ReadUntilCollectsUpToTheTerminator) {
  for (ReadUntilCase c : {
           // The returned length counts the terminator, but the terminator is not stored. When the
           // input is longer than the capacity, only the newest capacity-1 characters are kept.
           // For example, "abcdefgh\n" with capacity 5 keeps "efgh" and returns length 5. On a
           // time-out the length is just the characters kept, as with "efgh" giving 4.
           ReadUntilCase{" 2400\r\n", 25, 0, " 2400\r", 7},
           {"\n", 25, 0, "", 1},
           {"abcdefgh\n", 5, 0, "efgh", 5},
           {"abcdefgh", 5, plov::kWaitTimedOut, "efgh", 4},
           {" 24", 25, plov::kWaitTimedOut, " 24", 3},
       }) {
    char buffer[32];
    std::memset(buffer, '?', sizeof buffer);
    int16_t length = c.capacity;
    line().Say(c.input);
    EXPECT_EQ(plov::ReadUntil(buffer, length, '\n', 100, 0), c.result) << c.input;
    EXPECT_STREQ(buffer, c.text) << c.input;
    EXPECT_EQ(length, c.length) << c.input;
    // The string's NUL lands at capacity-1 at the latest, so the byte at capacity keeps its '?'.
    EXPECT_EQ(buffer[c.capacity], '?') << "nothing written past the capacity";
  }
  EXPECT_TRUE(AllTimersFree());
}

TEST_F(TtrapTest, ReadUntilEchoesAndRefusesNoCapacity) {
  char buffer[8];
  int16_t length = 0;
  // A zero capacity yields kWaitTimedOut.
  EXPECT_EQ(plov::ReadUntil(buffer, length, '\n', 100, 0), plov::kWaitTimedOut);
  length = 8;
  line().Say("hi\r");
  // The last argument 1 echoes each received character back down the line. The Idle that follows
  // lets the echo reach line.sent. The time-out of 0 means the read ends only on the terminator or
  // an abort.
  EXPECT_EQ(plov::ReadUntil(buffer, length, '\r', 0, 1), 0);
  rig.fake.pc.Idle();
  EXPECT_EQ(line().sent, "hi\r");
  length = 8;
  rig.AbortAfter(30);
  EXPECT_EQ(plov::ReadUntil(buffer, length, '\r', 0, 0), plov::kWaitAborted);
}

}  // namespace
