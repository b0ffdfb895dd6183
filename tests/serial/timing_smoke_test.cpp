/*
 * Checks that a 250 ms delay started at tick 1000 leaves the fake clock at 1004.
 */
#include <gtest/gtest.h>

#include "serial/timing.h"
#include "support/fake_platform.h"

namespace {

TEST(Timing, DelayOfQuarterSecondWaitsFourTicks) {
  testing_pc::FakePc fake;
  fake.platform.clock.Set(1000);
  plov::DelayMs(250);
  EXPECT_EQ(fake.platform.clock.ticks(), 1004u);
}

}  // namespace
