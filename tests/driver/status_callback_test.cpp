// The program's status callback: the message of a report in the status
// window, and Escape among the waiting keys.

#include <gtest/gtest.h>

#include "driver/delivery.h"
#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/key_codes.h"
#include "screens/status_window.h"
#include "support/fake_platform.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace {

class StatusCallbackTest : public ::testing::Test {
 protected:
  testing_pc::FakePc fake;
};

TEST_F(StatusCallbackTest, ShowsTheMessageOfACodeWithItsPlaceholders) {
  plov::SetPlaceholder('P', "3");
  plov::OpenStatusWindow(" Transmission Information ", "Status: ");
  EXPECT_EQ(plov::StatusCallback(108), 0);
  // Window rows 9-14, columns 12-67: interior row 1 is screen row 11, the
  // text starts at interior column 10.
  EXPECT_EQ(fake.pc.video.RowText(11).substr(23, 22), "Found a modem on COM3 ");
  EXPECT_EQ(plov::StatusCallback(0), 0) << "a poll alone leaves the line";
  EXPECT_EQ(fake.pc.video.RowText(11).substr(23, 21), "Found a modem on COM3");
  plov::CloseStatusWindow();
}

TEST_F(StatusCallbackTest, EscapeAbortsAndLeavesTheKeysBehindIt) {
  fake.pc.keyboard.Push(0x1E61);  // a
  fake.pc.keyboard.Push(pc::key::kUp);
  EXPECT_EQ(plov::StatusCallback(0), 0);
  EXPECT_FALSE(fake.pc.keyboard.Waiting()) << "other keys are read and dropped";
  EXPECT_FALSE(plov::TheSessionFlags().abortRequested);

  fake.pc.keyboard.Push(0x1E61);
  fake.pc.keyboard.Push(kit::key::kEscape);
  fake.pc.keyboard.Push(0x3062);  // b
  EXPECT_EQ(plov::StatusCallback(0), 27);
  EXPECT_TRUE(plov::TheSessionFlags().abortRequested);
  EXPECT_TRUE(plov::TheSessionFlags().abortPending);
  EXPECT_EQ(kit::NextKey(), 0x3062);
}

}  // namespace
