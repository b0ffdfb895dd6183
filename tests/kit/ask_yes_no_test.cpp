// AskYesNo: one answer key, written at the window cursor.

#include "kit/kit.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;

// One scripted answer: the keys typed before asking, the value AskYesNo must return (0 when Escape
// ends it), and the character expected afterwards in the screen cell under the window cursor.
struct AnswerCase {
  std::vector<uint16_t> keys;
  char answer;
  char shown;  // at the cursor afterwards
};

using AskYesNoTest = testing_pc::ScreenTest;

TEST_F(AskYesNoTest, AnswersAndIgnoresEverythingElse) {
  const AnswerCase cases[] = {
      {{kEnter}, 'Y', 'Y'}, {{'y'}, 'Y', 'Y'},   {{'N'}, 'N', 'N'},
      {{'n'}, 'N', 'N'},    {{kEscape}, 0, '.'}, {{'x', kTab, kF1, kCtrlEnter, ' ', 'n'}, 'N', 'N'},
  };
  for (const AnswerCase& c : cases) {
    kit::OpenWindow(0, 5, 10, 7, 40, 0, 0x74, 0x74);
    kit::PrintAt(0, 0, 0x74, "Sure? .");
    kit::MoveCursor(0, 6);
    for (uint16_t k : c.keys) fake.platform.Type(k);
    EXPECT_EQ(kit::AskYesNo('Y'), c.answer);
    // The cell read here is the one the window cursor was moved to above; on Escape the '.'
    // printed there is left as it was.
    EXPECT_EQ(Text(6, 17, 1), std::string(1, c.shown));
    kit::CloseWindow();
  }
}

}  // namespace
