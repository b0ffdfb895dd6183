#include "pc/pc.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"

namespace {

TEST(ManualClock, WrapsAtMidnightAndReportsItOnce) {
  pc::ManualClock clock(pc::kTicksPerDay - 3);
  clock.Advance(9);
  pc::TickReading first = clock.Read();
  EXPECT_EQ(first.ticks, 6u);
  EXPECT_TRUE(first.midnight);
  EXPECT_FALSE(clock.Read().midnight);
}

TEST(Pc, ReadKeyIdlesUntilAScriptedKeyArrives) {
  testing_pc::FakePc fake;
  fake.platform.Type({0x1C0D});
  EXPECT_EQ(pc::ThePc().ReadKey(), 0x1C0D);
  EXPECT_FALSE(fake.pc.KeyWaiting());
}

TEST(Pc, AKeyWaitSleepsASecondAtATimeOtherWaitsATick) {
  testing_pc::FakePc fake;
  fake.pc.Idle();
  EXPECT_EQ(fake.platform.longestSleepMs, 55) << "one tick, rounded up";
  fake.platform.Type({0x1C0D});
  fake.pc.ReadKey();
  EXPECT_EQ(fake.platform.longestSleepMs, 989) << "18 ticks";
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
