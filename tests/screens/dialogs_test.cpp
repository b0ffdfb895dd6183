#include <gtest/gtest.h>

#include <string>

#include "card/record.h"
#include "driver/delivery.h"
#include "driver/run_state.h"
#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/keyboard.h"
#include "screens/invitations.h"
#include "screens/outcome_dialogs.h"
#include "support/fake_platform.h"
#include "support/screen_probe.h"
#include "support/temp_dir.h"

namespace {

using namespace kit::key;
using testing_pc::RunDialog;

// The failed-transmission dialog as the delivery loop shows it.
int sendFailure() {
  return plov::AskAfterSendFailure(plov::BypassShiftHook);
}

class DialogTest : public ::testing::Test {
 protected:
  testing_pc::FakePc fake;
};

TEST_F(DialogTest, RegisterNowWorksTheNameIntoItsSecondLine) {
  auto run = RunDialog(fake, plov::AskRegisterNow, {{0x266C}});  // "l"
  EXPECT_EQ(run.result, 2) << "L chooses Register Later at once";
  // Window rows 5-23, columns 2-77: interior row 2 is screen row 8 from column 3.
  EXPECT_EQ(run.Row(8).substr(5, 43), "of SKYRIFT with Quillmark Productions, Inc.");
  EXPECT_EQ(run.Attr(8, 8), 0x1E);
  EXPECT_EQ(run.Attr(8, 15), 0x1B);
  EXPECT_EQ(run.Row(21).substr(15, 48), "Register Now                    Register Later  ");
  EXPECT_EQ(run.Attr(21, 15), 0x74) << "the bar starts on the first item";
  EXPECT_EQ(run.Attr(21, 47), 0x1E);

  plov::ThePublisher().productName.Set(std::string(30, 'Z'));
  run = RunDialog(fake, plov::AskRegisterNow, {{kEscape}});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.Row(8).substr(38, 10), " with Quil") << "pushed 23 columns right";
}

TEST_F(DialogTest, LastChanceAnswersToRNotIAndWrapsLongNames) {
  auto run = RunDialog(fake, plov::AskLastChance, {{0x1769 /* i */}, {0x1352 /* R */}});
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.Row(8).substr(18, 43), "What? You're too cool to register software?");
  EXPECT_EQ(run.Row(11).substr(12, 50), "Please register SKYRIFT and we'll leave you alone.");
  EXPECT_EQ(run.Row(20).substr(9, 61),
            "and score some free stuff        and I'll forfeit the goodies");
  EXPECT_EQ(run.Row(19).substr(13, 17), "I'll register now");
  EXPECT_EQ(run.Row(19).substr(45, 21), "Don't bother me again");

  plov::ThePublisher().productName.Set("ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25
  run = RunDialog(fake, plov::AskLastChance, {{0x2044 /* D */}});
  EXPECT_EQ(run.result, 2);
  // Row 4 runs past the 72-column interior and goes on at the start of row 5.
  EXPECT_EQ(run.Row(11).substr(28, 48), "ABCDEFGHIJKLMNOPQRSTUVWXY and we'll leave you al");
  EXPECT_EQ(run.Row(12).substr(4, 8), "one.    ");
}

TEST_F(DialogTest, MethodChoiceTakesHotKeysAtOnce) {
  EXPECT_EQ(RunDialog(fake, plov::AskMethod, {{0x1970 /* p */}}).result, 2);
  EXPECT_EQ(RunDialog(fake, plov::AskMethod, {{kEscape}}).result, 0);
  auto run = RunDialog(fake, plov::AskMethod, {{kLeft}, {kEnter}});
  EXPECT_EQ(run.result, 3);
  EXPECT_EQ(run.Row(18).substr(14, 44), "    Send             Print            Bypass");
}

TEST_F(DialogTest, CopyAfterSendNameRunsOnIntoRowTwoForLongNames) {
  auto run = RunDialog(fake, plov::AskCopyAfterSend, {{0x2E63 /* c */}});
  EXPECT_EQ(run.result, 2);
  EXPECT_EQ(run.Row(10).substr(17, 42), "Your copy of SKYRIFT is registered! Thanks");
  EXPECT_NE(run.Row(8).find("Registration Successful!"), std::string::npos);
  plov::ThePublisher().productName.Set("FOURTEEN CHARS");
  run = RunDialog(fake, plov::AskCopyAfterSend, {{kEnter}});
  EXPECT_EQ(run.result, 1);
  // The first line overflows the 50 columns by one; row 2 is written over it.
  EXPECT_EQ(run.Row(11).substr(15, 3), "s f");
  EXPECT_EQ(run.Row(11).substr(17, 10), "for your t");
}

TEST_F(DialogTest, PrintSuccessAlwaysReturnsZero) {
  for (uint16_t k : {kEnter, kEscape, uint16_t{0x2E43}}) {
    auto run = RunDialog(fake, plov::ShowPrintSuccess, {{k}});
    EXPECT_EQ(run.result, 0);
    EXPECT_NE(run.Row(16).find(plov::faxNumber), std::string::npos);
  }
}

TEST_F(DialogTest, ShiftOnBypassAfterSendFailureSavesTheCardAsDone) {
  testing_pc::TempDir dir;
  plov::RunState& state = plov::TheRun();
  state = plov::RunState{};
  state.settingsPath = dir.File("PLOVCARD.INI");
  state.counters = {3, 0, 1};

  EXPECT_EQ(RunDialog(fake, sendFailure, {{kEnd}, {kEnter}}).result, 3);
  EXPECT_TRUE(testing_pc::TempDir::ReadBytes(state.settingsPath).empty())
      << "no Shift: nothing saved";
  EXPECT_EQ(fake.platform.beeps, 0);

  // Shift+R with the bar on Bypass: the bar leaves Bypass with Shift down.
  EXPECT_EQ(RunDialog(fake, sendFailure, {{kEnd}, {0x1352, pc::kLeftShift}}).result, 1);
  EXPECT_EQ(state.counters.doneCount, 1);
  EXPECT_NE(testing_pc::TempDir::ReadBytes(state.settingsPath).find("counts=3 1 1"),
            std::string::npos);

  // A hot key B typed with Shift chooses Bypass and runs the hook once.
  EXPECT_EQ(RunDialog(fake, sendFailure, {{0x3042, pc::kLeftShift}}).result, 3);
  EXPECT_EQ(state.counters.doneCount, 2);
  EXPECT_EQ(fake.platform.beeps, 2) << "each save by Shift is announced by one beep";
}

TEST_F(DialogTest, PrintFailureHasNoShiftShortcut) {
  testing_pc::TempDir dir;
  plov::TheRun() = plov::RunState{};
  plov::TheRun().settingsPath = dir.File("PLOVCARD.INI");
  EXPECT_EQ(RunDialog(fake, plov::AskAfterPrintFailure, {{0x3042, pc::kLeftShift}}).result, 3);
  EXPECT_EQ(plov::TheRun().counters.doneCount, 0);
  EXPECT_EQ(RunDialog(fake, plov::AskAfterPrintFailure, {{0x1F73 /* s */}}).result, 2);
}

}  // namespace
