/*
 * Each dialog runs through RunDialog on a fake PC with a scripted list of key codes, optionally
 * with Shift held. The tests then check the number it returns, the characters it drew and their
 * attributes. Some tests change the publisher's product name through ThePublisher to see how a
 * longer name moves or wraps the text after it. Others set TheRun's state, settings path and
 * counters to check the Shift path after a failed send. That path saves the card as done and
 * beeps, while the print-failure dialog has no such path.
 */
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
  // The Shift path comes from passing BypassShiftHook here. AskAfterPrintFailure is passed
  // directly to RunDialog and gets no hook.
  return plov::AskAfterSendFailure(plov::BypassShiftHook);
}

class DialogTest : public ::testing::Test {
 protected:
  // Each test gets its own fake PC, with video, keyboard and a platform that counts beeps.
  testing_pc::FakePc fake;
};

TEST_F(DialogTest, RegisterNowWorksTheNameIntoItsSecondLine) {
  // Keys are 16-bit codes. Here l returns 2, Register Later, and Escape below returns 0.
  auto run = RunDialog(fake, plov::AskRegisterNow, {{0x266C}});  // "l"
  EXPECT_EQ(run.result, 2) << "L chooses Register Later at once";
  EXPECT_EQ(run.Picture(), testing_pc::Rows(R"(
┌──────────────────────────────────────────────────────────────────────────┐
│                                                                          │
│  For your convenience we have made it easy to register your new copy     │
│  of SKYRIFT with Quillmark Productions, Inc.                             │
│                                                                          │
│  By simply using a modem or printer, you will be able to register        │
│  and take advantage of our exclusive customer benefits such as:          │
│                                                                          │
│          * Save up to 40% off the retail prices!                         │
│          * Buy and play our newest games before anyone else.             │
│          * Information about new product developments.                   │
│                                                                          │
│  So don't wait - register now by continuing this program and selecting   │
│  the 'Register Now' box below. If you don't have a modem or printer,     │
│  choose 'Register Later'.                                                │
│                                                                          │
│            Register Now                    Register Later                │
│                                                                          │
└──────────────────────────────────────────────────────────────────────────┘
)"));
  // The name in yellow; the bar starts on the first item.
  EXPECT_EQ(run.Attrs({8, 3, 8, 76}), testing_pc::Rows(R"(
aaaaabbbbbbbaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
a=1B b=1E
)"));
  // Row 21 holds the buttons. The letters stand for the attribute bytes named on the last line,
  // and the 0x74 run covers the first button.
  EXPECT_EQ(run.Attrs({21, 3, 21, 76}), testing_pc::Rows(R"(
aaaaaaaaaaaabbbbbbbbbbbbccccccccccccccccccccccccccccccccccccaaaaaaaaaaaaaa
a=1B b=74 c=1E
)"));

  // The line is not rewrapped: the fixed text after a longer name moves right, and here it still
  // fits inside the frame.
  plov::ThePublisher().productName.Set(std::string(30, 'Z'));
  // Escape closes the dialog without choosing, returning 0.
  run = RunDialog(fake, plov::AskRegisterNow, {{kEscape}});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.Picture({8, 2, 8, 77}), testing_pc::Rows(R"(
│  of ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ with Quillmark Productions, Inc.      │
)")) << "pushed 23 columns right";
}

TEST_F(DialogTest, LastChanceAnswersToRNotIAndWrapsLongNames) {
  // i leaves the dialog open; R then chooses the left pair of lines, returning 1.
  auto run = RunDialog(fake, plov::AskLastChance, {{0x1769 /* i */}, {0x1352 /* R */}});
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.Picture(), testing_pc::Rows(R"(
┌────────────────────────────────────────────────────────────────────────┐
│                                                                        │
│              What? You're too cool to register software?               │
│                                                                        │
│        We keep asking you to register but you keep ignoring us.        │
│        Please register SKYRIFT and we'll leave you alone.              │
│                                                                        │
│  It only takes about two minutes. We swear. And if 40% savings on      │
│  other titles, new game previews and product developments isn't        │
│  worth two minutes of your time, then think of this as a favor to a    │
│  good friend. The friend who brings you the most innovative,           │
│  incredibly cool software around...that's Quillmark, by the way.       │
│                                                                        │
│         I'll register now               Don't bother me again          │
│     and score some free stuff        and I'll forfeit the goodies      │
│                                                                        │
└────────────────────────────────────────────────────────────────────────┘
)"));

  plov::ThePublisher().productName.Set("ABCDEFGHIJKLMNOPQRSTUVWXY");  // 25
  // D chooses the right pair, returning 2.
  run = RunDialog(fake, plov::AskLastChance, {{0x2044 /* D */}});
  EXPECT_EQ(run.result, 2);
  // Row 4 runs past the 72-column interior and goes on at the start of row 5.
  EXPECT_EQ(run.Picture({11, 3, 12, 76}), testing_pc::Rows(R"(
│        Please register ABCDEFGHIJKLMNOPQRSTUVWXY and we'll leave you al│
│one.                                                                    │
)"));
}

TEST_F(DialogTest, MethodChoiceTakesHotKeysAtOnce) {
  // p chooses Print at once, returning 2, with no Enter needed.
  EXPECT_EQ(RunDialog(fake, plov::AskMethod, {{0x1970 /* p */}}).result, 2);
  EXPECT_EQ(RunDialog(fake, plov::AskMethod, {{kEscape}}).result, 0);
  // One Left then Enter ends on Bypass, returning 3.
  auto run = RunDialog(fake, plov::AskMethod, {{kLeft}, {kEnter}});
  EXPECT_EQ(run.result, 3);
  EXPECT_EQ(run.Picture(), testing_pc::Rows(R"(
┌─────────────────────────────────────────────────────────────────────┐
│                                                                     │
│  Please choose your preferred registration method:                  │
│                                                                     │
│    * If you have a modem, you can send your registration to us      │
│      over the phone lines using our toll-free number.               │
│                                                                     │
│    * If you have a printer, you can print your registration         │
│      and FAX or mail it to us.                                      │
│                                                                     │
│    * If you don't have a printer or a modem, you may bypass         │
│      the registration process.                                      │
│                                                                     │
│             Send             Print            Bypass                │
│          via modem      and FAX or mail    registration             │
│                                                                     │
└─────────────────────────────────────────────────────────────────────┘
)"));
}

TEST_F(DialogTest, CopyAfterSendNameRunsOnIntoRowTwoForLongNames) {
  // c chooses Continue, returning 2.
  auto run = RunDialog(fake, plov::AskCopyAfterSend, {{0x2E63 /* c */}});
  EXPECT_EQ(run.result, 2);
  EXPECT_EQ(run.Picture(), testing_pc::Rows(R"(
┌─────────────Registration Successful!─────────────┐
│                                                  │
│  Your copy of SKYRIFT is registered! Thanks      │
│  for your time and we hope you enjoy our         │
│  product.                                        │
│                                                  │
│  If you would like a copy of this registration   │
│  card for your records, PRINT one now.           │
│                                                  │
│        Press P to         Press C to             │
│          PRINT             CONTINUE              │
│                                                  │
│                                                  │
│                                                  │
└──────────────────────────────────────────────────┘
)"));
  // 14 characters are 7 more than SKYRIFT, so "Thanks" ends one column past the 50-column
  // interior.
  plov::ThePublisher().productName.Set("FOURTEEN CHARS");
  // Enter alone returns 1, the choice the bar starts on.
  run = RunDialog(fake, plov::AskCopyAfterSend, {{kEnter}});
  EXPECT_EQ(run.result, 1);
  // The first line overflows the 50 columns by one; row 2 is written over it.
  EXPECT_EQ(run.Picture(), testing_pc::Rows(R"(
┌─────────────Registration Successful!─────────────┐
│                                                  │
│  Your copy of FOURTEEN CHARS is registered! Thank│
│s for your time and we hope you enjoy our         │
│  product.                                        │
│                                                  │
│  If you would like a copy of this registration   │
│  card for your records, PRINT one now.           │
│                                                  │
│        Press P to         Press C to             │
│          PRINT             CONTINUE              │
│                                                  │
│                                                  │
│                                                  │
└──────────────────────────────────────────────────┘
)"));
}

TEST_F(DialogTest, PrintSuccessAlwaysReturnsZero) {
  // Enter, Escape and one other key all return 0, and row 16 shows the fax number each time.
  for (uint16_t k : {kEnter, kEscape, uint16_t{0x2E43}}) {
    auto run = RunDialog(fake, plov::ShowPrintSuccess, {{k}});
    EXPECT_EQ(run.result, 0);
    EXPECT_NE(run.Row(16).find(plov::faxNumber), std::string::npos);
  }
}

TEST_F(DialogTest, ShiftOnBypassAfterSendFailureSavesTheCardAsDone) {
  testing_pc::TempDir dir;
  plov::RunState& state = plov::TheRun();
  // The run state starts fresh, and its settings file goes to a temporary directory, so nothing
  // exists before a save.
  state = plov::RunState{};
  state.settingsPath = dir.File("PLOVCARD.INI");
  // After one Shift save the file reads "counts=3 1 1" and doneCount is 1, so doneCount is the
  // middle counter, raised from 0.
  state.counters = {3, 0, 1};

  // End moves the bar to Bypass and Enter picks it, returning 3; without Shift nothing is written
  // and there is no beep.
  EXPECT_EQ(RunDialog(fake, sendFailure, {{kEnd}, {kEnter}}).result, 3);
  EXPECT_TRUE(testing_pc::TempDir::ReadBytes(state.settingsPath).empty())
      << "no Shift: nothing saved";
  EXPECT_EQ(fake.platform.beeps, 0);

  // Shift+R with the bar on Bypass: the bar leaves Bypass with Shift down.
  EXPECT_EQ(RunDialog(fake, sendFailure, {{kEnd}, {0x1352, pc::kLeftShift}}).result, 1);
  // The save happened although the dialog returned 1, not Bypass.
  EXPECT_EQ(state.counters.doneCount, 1);
  EXPECT_NE(testing_pc::TempDir::ReadBytes(state.settingsPath).find("counts=3 1 1"),
            std::string::npos);

  // A hot key B typed with Shift chooses Bypass and runs the hook once.
  EXPECT_EQ(RunDialog(fake, sendFailure, {{0x3042, pc::kLeftShift}}).result, 3);
  // A second Shift save raises doneCount to 2, and beeps count up across both saves.
  EXPECT_EQ(state.counters.doneCount, 2);
  EXPECT_EQ(fake.platform.beeps, 2) << "each save by Shift is announced by one beep";
}

TEST_F(DialogTest, PrintFailureHasNoShiftShortcut) {
  testing_pc::TempDir dir;
  plov::TheRun() = plov::RunState{};
  plov::TheRun().settingsPath = dir.File("PLOVCARD.INI");
  // Shift with B still returns Bypass, 3, but doneCount stays 0 because no hook is passed.
  EXPECT_EQ(RunDialog(fake, plov::AskAfterPrintFailure, {{0x3042, pc::kLeftShift}}).result, 3);
  EXPECT_EQ(plov::TheRun().counters.doneCount, 0);
  // s chooses the second button, returning 2.
  EXPECT_EQ(RunDialog(fake, plov::AskAfterPrintFailure, {{0x1F73 /* s */}}).result, 2);
}

}  // namespace
