/*
 * Tests the tick timers and delays against a fake PC whose clock moves only when a test sets it,
 * advances it or idles. Polling any slot charges the ticks since the last poll to every running
 * timer. Expiry is reported once and frees the slot. The cases cover midnight wraps, a clock set
 * back, and how long waits sleep.
 */
#include "serial/timing.h"

#include <gtest/gtest.h>

#include "pc/scoped.h"
#include "support/fake_platform.h"

namespace {

constexpr uint32_t kDay = pc::kTicksPerDay;

struct TimingTest : ::testing::Test {
  testing_pc::FakePc fake;
  pc::ManualClock& clock() { return fake.platform.clock; }
  // Polls slot once per tick until it runs out; the ticks that took.
  int TicksUntilExpired(int slot, int limit = 100000) {
    // Returns how many idles passed before the poll that reported expiry, or -1 if limit comes
    // first. Each Idle is one tick, as the 18 idles for a 100-hundredths timer show.
    for (int ticks = 0; ticks < limit; ++ticks) {
      if (plov::TimerExpired(slot) == plov::kTimerExpired) return ticks;
      fake.pc.Idle();
    }
    return -1;
  }
};

TEST_F(TimingTest, HundredthsBecomeWholeTicksCappedAtOneHour) {
  struct Case {
    int32_t hundredths;
    int32_t ticks;
  };
  // 100 hundredths is 18 ticks and 4500 is 818, so part ticks are dropped. 5 gives 0, negatives
  // give 0, and a huge count stops at 65543.
  for (Case c :
       {Case{100, 18}, {200, 36}, {300, 54}, {4500, 818}, {5, 0}, {100000000, 65543}, {-500, 0}}) {
    pc::Scoped<plov::TimerState> fresh;
    int slot = plov::TimerStart(c.hundredths);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(plov::TheTimers().remaining[0], c.ticks) << c.hundredths;
  }
}

TEST_F(TimingTest, TenSlotsAndFreeSlotsAnswerRunning) {
  // Every slot of a default TimerState is free, and polling a free slot answers running, not
  // expired.
  EXPECT_EQ(plov::TimerState{}.remaining[3], plov::kTimerFree) << "free before any start";
  EXPECT_EQ(plov::TimerExpired(3), plov::kTimerRunning);
  for (int i = 0; i < plov::kTimerSlots; ++i) EXPECT_EQ(plov::TimerStart(100), i);
  EXPECT_EQ(plov::TimerStart(100), -1);
  plov::TimerRelease(4);
  // Releasing 42, past the last slot, still leaves slot 4 as the next one handed out.
  plov::TimerRelease(42);
  EXPECT_EQ(plov::TimerExpired(4), plov::kTimerRunning);
  EXPECT_EQ(plov::TimerStart(100), 4);
}

TEST_F(TimingTest, RunOutIsReportedOnceAndTheSlotFreed) {
  int slot = plov::TimerStart(100);
  EXPECT_EQ(TicksUntilExpired(slot), 18);
  EXPECT_EQ(plov::TimerExpired(slot), plov::kTimerRunning);
  EXPECT_EQ(plov::TheTimers().remaining[static_cast<size_t>(slot)], plov::kTimerFree);
}

TEST_F(TimingTest, UnpolledTimersAreChargedWhenAnotherIsPolled) {
  int a = plov::TimerStart(100);
  int b = plov::TimerStart(300);
  // Twenty ticks pass with no poll. Polling b charges them to a as well, so a (18) has run out
  // when it is polled, and b keeps 54 - 20 = 34.
  for (int i = 0; i < 20; ++i) fake.pc.Idle();
  EXPECT_EQ(plov::TimerExpired(b), plov::kTimerRunning);
  EXPECT_EQ(plov::TimerExpired(a), plov::kTimerExpired);
  EXPECT_EQ(plov::TheTimers().remaining[static_cast<size_t>(b)], 54 - 20);
}

TEST_F(TimingTest, TimerAcrossMidnightExpiresOnTime) {
  // Started 18 ticks before the wrap, the 36-tick timer still takes 36 idles and ends 18 ticks
  // into the new day.
  clock().Set(kDay - 18);  // 23:59:59
  int slot = plov::TimerStart(200);
  EXPECT_EQ(TicksUntilExpired(slot), 36);
  EXPECT_EQ(clock().ticks(), 18u);
}

TEST_F(TimingTest, MidnightFlagEatenByAnotherReaderStillCountsAfter2200) {
  clock().Set(kDay - 5);
  int slot = plov::TimerStart(100);
  // Eight ticks cross midnight, and ReadTicks takes the midnight flag before any poll. The timer
  // is still charged all 8, leaving 10.
  clock().Advance(8);
  plov::ReadTicks();  // someone else sees the midnight flag
  EXPECT_EQ(plov::TimerExpired(slot), plov::kTimerRunning);
  EXPECT_EQ(plov::TheTimers().remaining[static_cast<size_t>(slot)], 18 - 8);
}

TEST_F(TimingTest, ClockSetBackBefore2200GivesTimersThatTime) {
  clock().Set(100000);
  int slot = plov::TimerStart(100);
  // Setting the clock back 10 ticks gives running timers those ticks back: 18 + 10 = 28.
  clock().Set(99990);
  EXPECT_EQ(plov::TimerExpired(slot), plov::kTimerRunning);
  EXPECT_EQ(plov::TheTimers().remaining[static_cast<size_t>(slot)], 28);
}

TEST_F(TimingTest, DelaysWaitWholeTicks) {
  struct Case {
    int32_t ms;
    uint64_t ticks;
  };
  // Milliseconds divide by 55 with the rest dropped, so 54 is 0, 250 is 4 and 1000 is 18. Zero and
  // negative waits do not advance.
  for (Case c : {Case{0, 0}, {54, 0}, {55, 1}, {250, 4}, {500, 9}, {1000, 18}, {-20, 0}}) {
    uint64_t before = clock().totalAdvanced();
    plov::DelayMs(c.ms);
    EXPECT_EQ(clock().totalAdvanced() - before, c.ticks) << c.ms << " ms";
  }
  uint64_t before = clock().totalAdvanced();
  plov::DelaySeconds(1);
  EXPECT_EQ(clock().totalAdvanced() - before, 18u);
}

TEST_F(TimingTest, WaitsSleepUntilTheyAreDueNotEveryTick) {
  plov::DelayMs(1000);
  EXPECT_EQ(fake.platform.longestSleepMs, 989) << "the whole delay in one sleep";
  EXPECT_EQ(plov::TicksUntilNextTimer(), 18u) << "no timer: a second";
  int slow = plov::TimerStart(300);
  int fast = plov::TimerStart(100);
  EXPECT_EQ(plov::TicksUntilNextTimer(), 18u);
  for (int i = 0; i < 10; ++i) fake.pc.Idle();
  plov::TimerExpired(slow);
  EXPECT_EQ(plov::TicksUntilNextTimer(), 8u) << "the first timer due, as last charged";
  plov::TimerRelease(fast);
  EXPECT_EQ(plov::TicksUntilNextTimer(), 18u);
  for (int i = 0; i < 60; ++i) fake.pc.Idle();
  // fast was released, yet polling its slot still charges 60 ticks to slow (44 - 60), so the next
  // wait is one tick.
  plov::TimerExpired(fast);
  EXPECT_EQ(plov::TicksUntilNextTimer(), 1u) << "run out but not yet taken: at once";
}

TEST_F(TimingTest, LongSecondDelaysAreNotCutBySixteenBits) {
  uint64_t before = clock().totalAdvanced();
  plov::DelaySeconds(40);
  EXPECT_EQ(clock().totalAdvanced() - before, 40000u / 55);
}

TEST_F(TimingTest, DelayAcrossMidnight) {
  clock().Set(kDay - 3);
  plov::DelayMs(500);
  EXPECT_EQ(clock().totalAdvanced(), 9u);
  EXPECT_EQ(clock().ticks(), 6u);
}

TEST_F(TimingTest, DelayStartedOnTheMidnightReadingStillWaits) {
  clock().Set(kDay - 1);
  clock().Advance(1);  // midnight flag raised, nobody read it yet
  plov::DelayMs(250);
  EXPECT_EQ(clock().ticks(), 4u);
}

}  // namespace
