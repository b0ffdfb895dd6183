// How a form runs: moving between fields, when it ends, hook timing, the
// checks on leaving a field, what is stored, and keys that mean nothing.

#include <cstring>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;

// Hooks take no arguments, so they share this string; SetUp clears it so each test sees only its
// own entry and exit sequence.
std::string hookLog;

// One hook per field number, made from the template since kit::Hook carries no context; each
// appends E or X, the number and a blank.
template <int N>
void Entry() {
  hookLog += "E" + std::to_string(N) + " ";
}
template <int N>
void Exit() {
  hookLog += "X" + std::to_string(N) + " ";
}

// Three fields of five characters at rows 2 to 4, column 10 of a frameless
// full-screen window, each with logging hooks.
class ThreeFieldForm : public testing_pc::ScreenTest {
 protected:
  // Zeroed buffers make every field start empty; the window is opened before Define places fields
  // in it.
  void SetUp() override {
    ScreenTest::SetUp();
    hookLog.clear();
    std::memset(buffers, 0, sizeof buffers);
    kit::OpenWindow(0, 0, 0, 24, 79, 5, 0x1B, 0x1B);
  }

  // Only the first two pictures vary; field 3 is always five free characters. FieldHooks follows
  // each FieldDefine, pairing hooks with the field defined just before, and the form's ending key
  // is written to endKey.
  void Define(const char* picture1 = "!E!*****", const char* picture2 = "!E!*****") {
    const char* pictures[3] = {picture1, picture2, "!E!*****"};
    kit::Hook entries[3] = {Entry<1>, Entry<2>, Entry<3>};
    kit::Hook exits[3] = {Exit<1>, Exit<2>, Exit<3>};
    kit::FormBegin(0x1E, 0x71, 3);
    for (int i = 0; i < 3; ++i) {
      kit::FieldDefine({.row = 2 + i,
                        .col = 10,
                        .buffer = buffers[i],
                        .picture = pictures[i],
                        .options = 0x0A00,
                        .number = i + 1});
      kit::FieldHooks(entries[i], exits[i]);
    }
    kit::FormKeySource(nullptr, &endKey);
  }

  // Sixteen bytes each, more than the five-position pictures used here can store.
  char buffers[3][16];
  uint16_t endKey = 0;
};

struct TimingCase {
  const char* name;
  std::vector<uint16_t> keys;
  const char* log;
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.name;
}

// Leaving the last field with Tab or Down runs its exit hook once on leaving and once more as the
// form ends (X3 twice), while Enter and Ctrl+Enter end with a single exit.
const TimingCase kTimingCases[] = {
    {"Ctrl+Enter in the first field", {kCtrlEnter}, "E1 X1 "},
    {"Enter through every field", {kEnter, kEnter, kEnter}, "E1 X1 E2 X2 E3 X3 "},
    {"Tab past the last field runs its exit twice", {kTab, kTab, kTab}, "E1 X1 E2 X2 E3 X3 X3 "},
    {"Down past the last field runs its exit twice",
     {kDown, kDown, kDown},
     "E1 X1 E2 X2 E3 X3 X3 "},
    {"typing into the last position of the last field",
     {kCtrlEnd, 'a', 'b', 'c', 'd', 'e'},
     "E1 X1 E3 X3 X3 "},
    {"Ctrl+End, Enter", {kCtrlEnd, kEnter}, "E1 X1 E3 X3 "},
    {"Ctrl+Home", {kTab, kTab, kCtrlHome, kCtrlEnter}, "E1 X1 E2 X2 E3 X3 E1 X1 "},
    {"Shift+Tab, then Up before the first field", {kTab, kShiftTab, kUp}, "E1 X1 E2 X2 E1 X1 X1 "},
    {"Left in the first position goes back",
     {kTab, kRight, kLeft, kLeft, kCtrlEnter},
     "E1 X1 E2 X2 E1 X1 "},
    {"a full field moves on", {'a', 'b', 'c', 'd', 'e', kCtrlEnter}, "E1 X1 E2 X2 "},
};

class HookTiming : public ThreeFieldForm, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(HookTiming, EntryAndExitHooksRunAsTheCursorMoves) {
  Define();
  for (uint16_t k : GetParam().keys) fake.platform.Type(k);
  kit::FormRun(1);
  EXPECT_EQ(hookLog, GetParam().log);
  // In every timing case the key that ended the form is the last one typed.
  EXPECT_EQ(endKey, GetParam().keys.back());
}

INSTANTIATE_TEST_SUITE_P(Form, HookTiming, ::testing::ValuesIn(kTimingCases));

TEST_F(ThreeFieldForm, DrawsFieldsAndLiteralsAndPutsTheCursorAtTheEditPosition) {
  std::strcpy(buffers[0], "abc");
  std::strcpy(buffers[1], "12");
  Define("!E!*****", "!E!'('##')'");
  // "x" overwrites the 'a'; Tab then moves to field 2 and Right steps past its first digit.
  TypeText("x");
  Type({kTab, kRight});
  AtPause([&] {
    // Reads two columns either side of the five-wide field, which must stay blank.
    EXPECT_EQ(Text(2, 8, 9), "  xbc    ");
    EXPECT_EQ(Text(3, 10, 4), "(12)");
    EXPECT_EQ(Attr(2, 10), 0x1E);
    EXPECT_EQ(Attr(2, 14), 0x1E);
    EXPECT_EQ(Attr(3, 10), 0x1E);  // the literals keep the field attribute
    EXPECT_EQ(Attr(3, 11), 0x71);
    EXPECT_EQ(Attr(3, 12), 0x71);
    EXPECT_EQ(Attr(3, 13), 0x1E);
    EXPECT_EQ(Attr(3, 14), 0x1B);  // just past the field
    EXPECT_EQ(CursorRow(), 3);
    EXPECT_EQ(CursorCol(), 12);  // second digit, after the literal "("
    Type({kCtrlEnter});
  });
  kit::FormRun(1);
  EXPECT_EQ(Attr(3, 10), 0x1E);  // no field is current once the form has ended
  EXPECT_STREQ(buffers[0], "xbc");
  EXPECT_STREQ(buffers[1], "12");
}

// The full stop does not fit an M position, so when the form tries to leave the field the cursor
// is put back on it (column 10 + 2) and the exit hook does not run.
TEST_F(ThreeFieldForm, EditedTextThatDoesNotFitKeepsTheCursorOnTheMisfit) {
  std::strcpy(buffers[0], "St. Louis");
  Define("!E!MMMMMMMMMM");
  Type({kEnd});
  TypeText("x");  // the last position: the form tries to move on
  AtPause([&] {
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorCol(), 12);  // on the full stop
    EXPECT_EQ(hookLog, "E1 ");
    Type({kCtrlEnter});  // cannot end either
  });
  AtPause([&] {
    EXPECT_EQ(CursorCol(), 12);
    // Deleting the misfit lets Ctrl+Enter end the form and store the edited text.
    Type({kDelete, kCtrlEnter});
  });
  kit::FormRun(1);
  EXPECT_STREQ(buffers[0], "St Louisx");
}

// Tabbing past a field that was never edited leaves its text as it was, even though it does not
// fit its picture.
TEST_F(ThreeFieldForm, UntouchedMisfitsPassAndKeepTheirText) {
  std::strcpy(buffers[0], "St. Louis");
  Define("!E!MMMMMMMMMM");
  Type({kTab, kTab, kTab});
  kit::FormRun(1);
  EXPECT_STREQ(buffers[0], "St. Louis");
}

// Tab into field 2 and one Right put the cursor on its second 'b': Ctrl+Y keeps the "b" before it
// and empties field 3, while field 1, before the cursor, keeps its text.
TEST_F(ThreeFieldForm, CtrlYEmptiesTheRestOfTheFieldAndEveryLaterField) {
  std::strcpy(buffers[0], "aaa");
  std::strcpy(buffers[1], "bbb");
  std::strcpy(buffers[2], "ccc");
  Define();
  Type({kTab, kRight, kCtrlY, kCtrlEnter});
  kit::FormRun(1);
  EXPECT_STREQ(buffers[0], "aaa");
  EXPECT_STREQ(buffers[1], "b");
  EXPECT_STREQ(buffers[2], "");
}

// Field 2's picture lacks the !E! prefix, so Escape there ends the form; neither field stores its
// edits and field 2's exit hook never runs.
TEST_F(ThreeFieldForm, EscapeEndsWithoutStoringOnlyWhereTheModeAllowsIt) {
  std::strcpy(buffers[0], "old");
  std::strcpy(buffers[1], "old");
  Define("!E!*****", "*****");
  TypeText("new");
  Type({kEscape, kTab});  // ignored in field 1 (mode E)
  TypeText("zz");
  Type({kEscape});
  kit::FormRun(1);
  EXPECT_EQ(endKey, kEscape);
  EXPECT_STREQ(buffers[0], "old");
  EXPECT_STREQ(buffers[1], "old");
  EXPECT_EQ(hookLog, "E1 X1 E2 ");
}

TEST_F(ThreeFieldForm, KeysThatMeanNothingChangeNothing) {
  Define();
  TypeText("ab");
  // Each key here is expected to leave the text and cursor as they were; the control codes in
  // ctrlMeaning are left out because they edit.
  std::vector<uint16_t> noise = {0x0000, kPgUp, kPgDn};
  for (int scan = 0x3B; scan <= 0x44; ++scan)
    noise.push_back(static_cast<uint16_t>(scan << 8));  // F1-F10
  for (int scan = 0x54; scan <= 0x71; ++scan)
    noise.push_back(static_cast<uint16_t>(scan << 8));  // with Shift/Ctrl/Alt
  for (int scan = 0x10; scan <= 0x32; ++scan)
    noise.push_back(static_cast<uint16_t>(scan << 8));  // Alt+letter
  for (int scan = 0x78; scan <= 0x83; ++scan)
    noise.push_back(static_cast<uint16_t>(scan << 8));  // Alt+digit
  const char ctrlMeaning[] = {0x08, 0x12, 0x14, 0x15, 0x19};
  for (int ch = 1; ch < 32; ++ch)  // Ctrl+letters and the rest without a meaning
    if (std::memchr(ctrlMeaning, ch, sizeof ctrlMeaning) == nullptr)
      noise.push_back(static_cast<uint16_t>(0x2000 | ch));
  for (uint16_t k : noise) fake.platform.Type(k);
  AtPause([&] {
    EXPECT_EQ(Text(2, 10, 5), "ab   ");
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(CursorCol(), 12);
    Type({kCtrlEnter});
  });
  kit::FormRun(1);
  EXPECT_STREQ(buffers[0], "ab");
  EXPECT_EQ(hookLog, "E1 X1 ");
}

// A long random stream of typing and editing keys, run through the form
// again and again: no field ever holds more than its width, nothing is
// written past a buffer, and every run ends.
std::vector<uint16_t> stream;
// Hands out the shared stream one key per call and returns Ctrl+Enter once it is used up, so the
// last FormRun can still end.
size_t streamAt = 0;
uint16_t StreamKey() {
  return streamAt < stream.size() ? stream[streamAt++] : kCtrlEnter;
}

TEST(FormRobustness, TenKilobytesOfKeysOverrunNothing) {
  testing_pc::FakePc fake;
  kit::OpenWindow(0, 0, 0, 24, 79, 5, 0x1B, 0x1B);
  const uint16_t editing[] = {kInsert,    kHome,   kEnd,    kLeft,          kRight,
                              kBackspace, kDelete, kCtrlT,  kCtrlBackspace, kCtrlLeft,
                              kCtrlRight, kCtrlU,  kCtrlR,  kTab,           kShiftTab,
                              kUp,        kDown,   kEscape, kCtrlY,         kEnter};
  uint32_t seed = 12345;
  // A fixed seed and this linear congruential step make the stream the same on every run; each
  // result is 15 bits taken from bit 16 up.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  stream.clear();
  streamAt = 0;
  while (stream.size() < 10240) {
    uint32_t r = next();
    // About one key in eight is an editing or moving key; the rest are character codes 32 to 255.
    if (r % 8 == 0) {
      stream.push_back(editing[next() % std::size(editing)]);
    } else {
      stream.push_back(static_cast<uint16_t>(32 + next() % 224));
    }
  }
  // 22 bytes hold the widest field (21 positions) plus its terminator; the canary right after it
  // catches writes past the end.
  struct Guarded {
    char text[22];
    char canary[8];
  };
  Guarded fields[4];
  std::memset(fields, '#', sizeof fields);
  // Only the first byte is cleared, so each field starts empty and the rest of its text stays '#'.
  for (Guarded& g : fields) g.text[0] = '\0';
  const char* pictures[4] = {"!E!MMMMMMMMMMMMMMMMMMMMM", "!E!##", "!E!'('###') '###'-'####",
                             "AAAAAA"};
  const int widths[4] = {21, 2, 10, 6};
  int runs = 0;
  // Each run starts from the text the previous run left; the cap of 100000 runs stops the loop
  // even if runs stop taking keys.
  while (streamAt < stream.size() && runs < 100000) {
    kit::FormBegin(0x1E, 0x71, 4);
    for (int i = 0; i < 4; ++i)
      kit::FieldDefine({.row = 2 + i,
                        .col = 10,
                        .buffer = fields[i].text,
                        .picture = pictures[i],
                        .options = 0x0A00,
                        .number = i + 1});
    kit::FormKeySource(StreamKey, nullptr);
    kit::FormRun(1);
    ++runs;
    for (int i = 0; i < 4; ++i) {
      ASSERT_LE(std::strlen(fields[i].text), static_cast<size_t>(widths[i])) << i;
      ASSERT_EQ(std::string(fields[i].canary, 8), "########") << i;
    }
  }
  // At least one form must end before the stream is used up.
  EXPECT_GT(runs, 1);
}

}  // namespace
