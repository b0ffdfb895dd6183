// Ctrl-C and Ctrl-Break while a transmission runs: a break raised on either
// vector is dropped, and afterwards the vectors are back as they were.

#include "transfer/break_guards.h"

#include <gtest/gtest.h>

#include "pc/pc.h"
#include "support/fake_platform.h"

namespace {

int previousCalls = 0;
void PreviousVector() {
  ++previousCalls;
}

TEST(BreakGuards, BreaksAreDroppedAndTheVectorsPutBack) {
  testing_pc::FakePc fake;
  fake.pc.SetVector(pc::kCtrlCVector, PreviousVector);
  previousCalls = 0;

  plov::InstallBreakGuards();
  EXPECT_TRUE(plov::BreakGuardsInstalled());
  EXPECT_NE(fake.pc.GetVector(pc::kCtrlCVector), PreviousVector);
  EXPECT_NE(fake.pc.GetVector(pc::kCtrlBreakVector), nullptr);
  fake.pc.RaiseInterrupt(pc::kCtrlCVector);
  fake.pc.RaiseInterrupt(pc::kCtrlBreakVector);
  fake.pc.Poll();
  EXPECT_EQ(previousCalls, 0);
  // A break raised but not yet run when the guards go is dropped too.
  fake.pc.RaiseInterrupt(pc::kCtrlCVector);
  plov::RemoveBreakGuards();
  fake.pc.Poll();
  EXPECT_EQ(previousCalls, 0) << "breaks that came during the session are dropped";

  EXPECT_FALSE(plov::BreakGuardsInstalled());
  EXPECT_EQ(fake.pc.GetVector(pc::kCtrlCVector), PreviousVector);
  EXPECT_EQ(fake.pc.GetVector(pc::kCtrlBreakVector), nullptr);
  fake.pc.RaiseInterrupt(pc::kCtrlCVector);
  fake.pc.RaiseInterrupt(pc::kCtrlBreakVector);  // no handler: nothing runs
  fake.pc.Idle(1);
  EXPECT_EQ(previousCalls, 1) << "the previous handler is back";
}

}  // namespace
