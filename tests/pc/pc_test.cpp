/*
 * Tests the emulated PC's timekeeping and input. ManualClock tracks ticks in the day, reports each
 * midnight once and rolls its date on. NextDay and DayOfWeek do calendar arithmetic, and
 * Pc::GetDate falls back to 1980-01-01 when no clock is set. Through FakePc, the tests check that
 * ReadKey idles until a scripted key arrives, how long each idle sleeps, and that ScopedPc puts
 * back the previous machine.
 */
#include "pc/pc.h"

#include <gtest/gtest.h>

#include "pc/key_codes.h"
#include "support/fake_platform.h"

namespace {

TEST(ManualClock, WrapsAtMidnightAndReportsItOnce) {
  // Starting 3 ticks before midnight and advancing 9 leaves tick 6 of the next day. The midnight
  // flag shows on the first read only.
  pc::ManualClock clock(pc::kTicksPerDay - 3);
  clock.Advance(9);
  pc::TickReading first = clock.Read();
  EXPECT_EQ(first.ticks, 6u);
  EXPECT_TRUE(first.midnight);
  EXPECT_FALSE(clock.Read().midnight);
}

TEST(ManualClock, TheDateTurnsOverWithEachMidnightPassed) {
  pc::ManualClock clock(pc::kTicksPerDay - 1);
  clock.SetDate({2000, 2, 28});
  clock.Advance(0);
  EXPECT_EQ(clock.ReadDate(), (pc::Date{2000, 2, 28}));
  clock.Advance(1);
  EXPECT_EQ(clock.ReadDate(), (pc::Date{2000, 2, 29}));
  clock.Advance(pc::kTicksPerDay - 1);
  EXPECT_EQ(clock.ReadDate(), (pc::Date{2000, 2, 29})) << "a tick before the next midnight";
  // From one tick before the end of 29 February, this step crosses three midnights: 1, 2 and 3
  // March.
  clock.Advance(1 + 2 * pc::kTicksPerDay);  // three midnights in one step
  EXPECT_EQ(clock.ReadDate(), (pc::Date{2000, 3, 3}));
}

TEST(Calendar, NextDayAndDayOfWeek) {
  struct Case {
    pc::Date date;
    pc::Date next;
    int dayOfWeek;  // 0 Sunday
  };
  // The cases cover the leap year rules: 2000 (divisible by 400) and 2024 are leap years, while
  // 2001 and 2100 are not.
  const Case cases[] = {
      {{1980, 1, 1}, {1980, 1, 2}, 2},     {{1995, 7, 4}, {1995, 7, 5}, 2},
      {{1999, 12, 31}, {2000, 1, 1}, 5},   {{2000, 2, 28}, {2000, 2, 29}, 1},
      {{2000, 2, 29}, {2000, 3, 1}, 2},    {{2001, 2, 28}, {2001, 3, 1}, 3},
      {{2001, 3, 3}, {2001, 3, 4}, 6},     {{2024, 2, 29}, {2024, 3, 1}, 4},
      {{2100, 2, 28}, {2100, 3, 1}, 0},    {{2026, 4, 30}, {2026, 5, 1}, 4},
      {{2026, 12, 12}, {2026, 12, 13}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
    EXPECT_EQ(pc::NextDay(c.date), c.next);
    EXPECT_EQ(pc::DayOfWeek(c.date), c.dayOfWeek);
  }
}

TEST(Pc, GetDateAsksTheClock) {
  pc::Pc machine;
  pc::DosDate unset = machine.GetDate();
  // 1980-01-01 was a Tuesday, so the day of the week is 2.
  EXPECT_EQ(unset.year, 1980) << "no clock: DOS's first day";
  EXPECT_EQ(unset.month, 1);
  EXPECT_EQ(unset.day, 1);
  EXPECT_EQ(unset.dayOfWeek, 2);
  pc::ManualClock clock;
  clock.SetDate({2001, 3, 3});
  machine.clock = &clock;
  pc::DosDate date = machine.GetDate();
  EXPECT_EQ(date.year, 2001);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 3);
  EXPECT_EQ(date.dayOfWeek, 6);
}

TEST(Pc, ReadKeyIdlesUntilAScriptedKeyArrives) {
  testing_pc::FakePc fake;
  fake.platform.Type({pc::key::kEnter});
  EXPECT_EQ(pc::ThePc().ReadKey(), pc::key::kEnter);
  EXPECT_FALSE(fake.pc.KeyWaiting());
}

TEST(Pc, AKeyWaitSleepsUntilInputOtherWaitsTheirTicks) {
  testing_pc::FakePc fake;
  fake.pc.Idle();
  // A tick is about 54.9 ms, so one tick sleeps 55 ms (rounded up) and 18 ticks sleep 989 ms.
  EXPECT_EQ(fake.platform.longestSleepMs, 55) << "one tick, rounded up";
  fake.pc.Idle(18);
  EXPECT_EQ(fake.platform.longestSleepMs, 989) << "18 ticks";
  EXPECT_FALSE(fake.platform.sleptUntilInput);
  fake.platform.Type({pc::key::kEnter});
  fake.pc.ReadKey();
  // A pure key wait sleeps until input, so the longest timed sleep stays 989.
  EXPECT_TRUE(fake.platform.sleptUntilInput) << "no time-out while only a key is awaited";
  EXPECT_EQ(fake.platform.longestSleepMs, 989);
}

TEST(Pc, ScopedPcRestoresThePreviousOne) {
  pc::Pc* outer = &pc::ThePc();
  {
    testing_pc::FakePc fake;
    EXPECT_EQ(&pc::ThePc(), &fake.pc);
  }
  EXPECT_EQ(&pc::ThePc(), outer);
}

}  // namespace
