// The check-box forms: game preferences and platforms, with their key filter.

#include <string>

#include "card/record.h"
#include "forms/forms.h"
#include "kit/kit.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;
using plov::TheRecord;

// Builds a string of length blanks with an 'X' at each position named by a letter, where 'a' is 0.
// For example, Marks("ac", 5) gives "X X  ". Each letter must fall within length.
std::string Marks(const char* checked, int length) {
  std::string s(static_cast<size_t>(length), ' ');
  for (const char* p = checked; *p != '\0'; ++p) s[static_cast<size_t>(*p - 'a')] = 'X';
  return s;
}

TEST(CheckBoxKeyFilter, PassesOnlyItsKeys) {
  testing_pc::FakePc fake;
  // Empties any keys left queued so each filter call reads only the key typed for its case.
  kit::FlushKeys();
  // Pairs of typed key and filter result. A result of 0 means the key is refused. Backspace comes
  // back as Space, the keypad Enter as Enter, and the grey arrows as the plain arrows.
  const std::pair<uint16_t, uint16_t> cases[] = {
      {kBackspace, kSpace}, {kSpace, kSpace}, {kTab, kTab},   {kEnter, kEnter},
      {kPadEnter, kEnter},  {kUp, kUp},       {kGreyUp, kUp}, {kDown, kDown},
      {kGreyDown, kDown},   {kEscape, 0},     {kShiftTab, 0}, {kDelete, 0},
      {kHome, 0},           {0x1E61, 0},      {0x0020, 0},    {kCtrlEnter, 0},
      {kLeft, 0},           {kF1, 0},
  };
  // Each key is typed and then read back through the filter one at a time, so a refused key cannot
  // linger into the next case.
  for (auto [typed, passed] : cases) {
    fake.platform.Type(typed);
    EXPECT_EQ(plov::CheckBoxKeyFilter(), passed) << std::hex << typed;
  }
}

// Game preferences: rows 6-18, columns 16-62; interior from (7, 17).
int GR(int row) {
  // Converts a row inside the box to a screen row; for example, GR(3) gives 10, the Action row.
  return 7 + row;
}
int GC(int col) {
  return 17 + col;
}

using GamePreferencesFormTest = testing_pc::ScreenTest;

TEST_F(GamePreferencesFormTest, SpaceChecksAndMovesOnASecondSpaceUnchecks) {
  TheRecord().gameTypes.Set("XXXXXXXXXX");  // blanked when the form opens
  AtPause([&] {
    EXPECT_EQ(Picture({6, 16, 18, 62}), testing_pc::Rows(R"(
┌─────────────────────────────────────────────┐
│  What are your favorite types of games?     │
│  Use the space bar to check all that apply. │
│                                             │
│     [_] Action          [_] Sports          │
│     [_] Strategy        [_] Simulation      │
│     [_] Adventure       [_] Fighting        │
│     [_] Role-Playing    [_] Fantasy         │
│     [_] Shooter         [_] Other           │
│                                             │
│   Games purchased in the last month [  ]    │
│                                             │
└─────────────────────────────────────────────┘
)"));
    EXPECT_EQ(Attr(GR(3), GC(6)), 0x71);
    EXPECT_EQ(CursorCol(), GC(6));
    // Space checks Action and moves the cursor to Strategy. Backspace then checks Strategy and
    // moves on, which leaves the cursor on Adventure.
    Type({kSpace, kBackspace});  // Backspace counts as Space
  });
  AtPause([&] {
    EXPECT_EQ(Text(GR(3), GC(5), 3), "[X]");
    EXPECT_EQ(Text(GR(4), GC(5), 3), "[X]");
    EXPECT_EQ(CursorRow(), GR(5));  // on Adventure
    EXPECT_EQ(CursorCol(), GC(6));
    Type({kUp, kSpace});  // uncheck Strategy
  });
  AtPause([&] {
    EXPECT_EQ(Text(GR(4), GC(5), 3), "[_]");
    EXPECT_EQ(CursorRow(), GR(5));
    // Up from the first box leaves the form and brings up the confirmation, which the next pause
    // answers with Enter.
    Type({kUp, kUp, kUp});  // Strategy, Action, then out of the form
  });
  AtPause([&] { Type({kEnter}); });
  plov::GamePreferencesForm();
  // Only Action survives. The stored field is 15 wide although ten boxes are shown, and the unused
  // places stay blank.
  EXPECT_EQ(TheRecord().gameTypes.view(), Marks("a", 15));
}

TEST_F(GamePreferencesFormTest, KeysOtherThanTheFiltersDoNothing) {
  // None of these keys passes the filter, so the cursor stays on Action and no box changes.
  Type({0x1E61, kEscape, kShiftTab, kDelete, kHome, kCtrlEnter, kF1, kRight});
  AtPause([&] {
    EXPECT_EQ(CursorRow(), GR(3));
    EXPECT_EQ(Text(GR(3), GC(5), 3), "[_]");
    Type({kUp, kEnter});  // Up on Action ends the form at once
  });
  plov::GamePreferencesForm();
  EXPECT_EQ(TheRecord().gameTypes.view(), std::string(15, ' '));
  // The field keeps its full width of blanks; an empty form does not shorten it.
  EXPECT_EQ(TheRecord().gameTypes.size(), 15u);
}

TEST_F(GamePreferencesFormTest, GamesPurchasedListStartsOnOneAndItsTabEndsTheForm) {
  // Ten Tabs pass all ten boxes and reach the games-purchased field, whose list opens.
  for (int i = 0; i < 10; ++i) Type({kTab});
  AtPause([&] {
    EXPECT_EQ(Picture({9, 52, 15, 64}), testing_pc::Rows(R"(
┌───────────┐
│     0     │
│     1     │
│     2     │
│     3     │
│more than 3│
└───────────┘
)"));
    EXPECT_EQ(Attr(10, 53), 0x74);
    // The row holding "1" carries a different attribute from the "0" row above it, which marks
    // where the list starts.
    EXPECT_EQ(Attr(11, 53), 0x34);
    // Choosing "more than 3" ends the form, and the confirmation line appears.
    Type({'m'});
  });
  AtPause([&] {
    EXPECT_EQ(Text(6, 21, 37), "Is this information correct? [Y,N]  Y");
    Type({'n'});  // again: the marks and the choice stay
  });
  AtPause([&] {
    // "more than 3" is shown in the two-wide field as ">3".
    EXPECT_EQ(Text(GR(9), GC(38), 2), ">3");
    Type({kSpace, kUp, kUp});  // check Action, back to it, out
  });
  AtPause([&] { Type({kEnter}); });
  plov::GamePreferencesForm();
  EXPECT_EQ(TheRecord().gamesPurchased.view(), ">3");
  EXPECT_EQ(TheRecord().gameTypes.view(), Marks("a", 15));
}

TEST_F(GamePreferencesFormTest, AfterNTheBoxesShowTheirMarks) {
  Type({kSpace, kTab, kSpace, kUp, kUp, kUp});  // Action and Adventure
  AtPause([&] { Type({'N'}); });
  AtPause([&] {
    EXPECT_EQ(Text(GR(3), GC(5), 3), "[X]");
    EXPECT_EQ(Text(GR(4), GC(5), 3), "[_]");
    EXPECT_EQ(Text(GR(5), GC(5), 3), "[X]");
    // Unchecking Action leaves only Adventure, the third box, which is 'c' in the result.
    Type({kSpace, kUp, kUp});  // uncheck Action, out
  });
  AtPause([&] { Type({kEnter}); });
  plov::GamePreferencesForm();
  EXPECT_EQ(TheRecord().gameTypes.view(), Marks("c", 15));
}

// Platforms: rows 6-17, columns 13-65; interior from (7, 14).
int PR(int row) {
  return 7 + row;
}
int PC(int col) {
  return 14 + col;
}

using PlatformsFormTest = testing_pc::ScreenTest;

TEST_F(PlatformsFormTest, TheCursorRunsDownEachColumnInTurn) {
  // Five Tabs run from 3DO down to CDTV at the foot of the first column; Down then goes to the top
  // of the next column.
  Type({kTab, kTab, kTab, kTab, kTab, kDown});
  AtPause([&] {
    EXPECT_EQ(Picture({6, 13, 17, 65}), testing_pc::Rows(R"(
┌───────────────────────────────────────────────────┐
│  Please indicate the computer or game platforms   │
│  that you own.  Check all that apply.             │
│                                                   │
│   [_] 3DO        [_] Game Gear     [_] NES        │
│   [_] 32-X       [_] Gameboy       [_] Saturn     │
│   [_] Amiga      [_] Genesis       [_] Sega CD    │
│   [_] CD-32      [_] Jaguar        [_] Sony PS-X  │
│   [_] CD-i       [_] Lynx          [_] SNES       │
│   [_] CDTV       [_] Macintosh     [_] Other      │
│                                                   │
└───────────────────────────────────────────────────┘
)"));
    EXPECT_EQ(CursorRow(), PR(3));  // Game Gear
    EXPECT_EQ(CursorCol(), PC(19));
    // Up from the top of a column returns to the foot of the column before it.
    Type({kUp});
  });
  AtPause([&] {
    EXPECT_EQ(CursorRow(), PR(8));  // back to CDTV
    EXPECT_EQ(CursorCol(), PC(4));
    // Six Ups pass CD-i, CD-32, Amiga, 32-X and 3DO, and the sixth leaves the form.
    for (int i = 0; i < 6; ++i) Type({kUp});
  });
  AtPause([&] { Type({kEnter}); });
  plov::PlatformsForm();
  EXPECT_EQ(TheRecord().platforms.view(), std::string(20, ' '));
}

TEST_F(PlatformsFormTest, SpaceOnTheLastBoxTogglesItAndEndsTheForm) {
  // Seventeen Enters reach the eighteenth box, Other, which is letter 'r' in the 20-wide result.
  for (int i = 0; i < 17; ++i) Type({kEnter});
  Type({kSpace});
  AtPause([&] {
    EXPECT_EQ(Text(6, 21, 37), "Is this information correct? [Y,N]  Y");
    Type({kEnter});
  });
  plov::PlatformsForm();
  EXPECT_EQ(TheRecord().platforms.view(), Marks("r", 20));
}

TEST_F(PlatformsFormTest, LeavingTheLastBoxWithoutSpaceChangesNothing) {
  // Each way off the last box is tried in its own form call; the record must stay blank every
  // time.
  for (uint16_t way : {kTab, kEnter, kDown}) {
    for (int i = 0; i < 17; ++i) Type({kDown});
    // The following Enter answers the confirmation.
    Type({way, kEnter});
    plov::PlatformsForm();
    EXPECT_EQ(TheRecord().platforms.view(), std::string(20, ' ')) << way;
  }
}

}  // namespace
