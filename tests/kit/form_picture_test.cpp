// The picture language and in-field editing: what typing and editing keys
// leave in a field, where the cursor ends, and what is stored.

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "support/form_screen.h"

namespace {

using namespace kit::key;

// Screen position of the only field; a case's expected cursor is counted in columns from
// kFieldCol.
constexpr int kFieldRow = 2;
constexpr int kFieldCol = 10;

// One editing scenario: a picture, the text already in the buffer, the keys typed, the text the
// buffer must hold once the form ends, and the cursor expected at the pause.
struct PictureCase {
  const char* name;
  const char* picture;
  const char* before;
  std::vector<uint16_t> keys;
  const char* stored;
  int cursor;  // edit column within the field when the keys ran out; -1: the form had ended
};

// gtest calls this to print a failing parameter, so a failure shows the case name rather than the
// struct's bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.name;
}

// Turns plain text into one key code per character through KeyOf, in order.
std::vector<uint16_t> Chars(const char* text) {
  std::vector<uint16_t> keys;
  for (const char* p = text; *p != '\0'; ++p) keys.push_back(testing_pc::KeyOf(*p));
  return keys;
}

// Lets a braced list of raw key codes stand beside Chars in a case initializer.
std::vector<uint16_t> Keys(std::initializer_list<uint16_t> keys) {
  return keys;
}

const char* const kWords = "one two three";

// Each picture letter is one position and quoted runs are literals that are drawn but not stored;
// in the phone picture, seven digits fill positions 1-3, 6-8 and 10, so the cursor ends at column
// 11 while only "5551234" is stored.
const PictureCase kCases[] = {
    {"M capitalises each word only", "!E!MMMMMMMMMM", "", Chars("mcDONALD"), "Mcdonald", 8},
    {"M starts a word after a blank", "!E!MMMMMMMMMMMM", "", Chars("jOHN sMITH"), "John Smith", 10},
    {"M refuses apostrophe and hyphen", "!E!MMMMMMMMMM", "", Chars("o'ne-il"), "Oneil", 5},
    {"U stores upper case", "!E!UUUU", "", Chars("ab1c"), "ABC", 3},
    {"A keeps case, refuses digits", "!E!AAAAAA", "", Chars("aB 1c"), "aB c", 4},
    {"X refuses punctuation", "!E!XXXXXXXX", "", Chars("ab-12"), "ab12", 4},
    {"# refuses blanks and letters", "!E!####", "", Chars("1 a2"), "12", 2},
    {"* takes printable ASCII only", "!E!*****", "", Keys({'a', '~', 0x00E1, 0x7F}), "a~", 2},
    {"literals are stepped over, not stored", "!E!'('###') '###'-'####", "", Chars("5551234"),
     "5551234", 11},
    {"date literals", "!E!##'-'##'-'##", "", Chars("0105"), "0105", 6},
    {"a full field moves on (here: ends)", "!E!UU", "", Chars("ny"), "NY", -1},
    {"leading blanks are removed", "!E!MMMMMMMM", "", Chars("  bob"), "Bob", 5},
    {"blanks alone store an empty text", "!E!*****", "", Chars("   "), "", 3},
    {"an untouched field keeps its buffer", "!E!*****", " x", {}, " x", 0},
    {"overwrite", "!E!******", "abc", Chars("X"), "Xbc", 1},
    {"insert", "!E!******", "abc", Keys({kInsert, 'X'}), "Xabc", 1},
    {"insert into a full field is refused", "!E!****", "abcd", Keys({kInsert, 'X'}), "abcd", 0},
    {"End, Backspace", "!E!******", "abcd", Keys({kEnd, kBackspace}), "abc", 3},
    {"End in a full field stops on the last position", "!E!****", "abcd", Keys({kEnd}), "abcd", 3},
    {"Home", "!E!*****", "abc", Keys({kEnd, kHome, 'z'}), "zbc", 1},
    {"Delete", "!E!******", "abcd", Keys({kDelete}), "bcd", 0},
    {"Backspace in the first position", "!E!******", "abcd", Keys({kBackspace}), "abcd", 0},
    {"Right stops at the last position", "!E!***", "", Keys({kRight, kRight, kRight, kRight}), "",
     2},
    {"Ctrl+Right, Ctrl+Left", "!E!***************", kWords,
     Keys({kCtrlRight, kCtrlRight, kCtrlLeft}), kWords, 4},
    {"Ctrl+Right past the last word", "!E!***************", kWords,
     Keys({kCtrlRight, kCtrlRight, kCtrlRight}), kWords, 13},
    {"Ctrl+T deletes the word right", "!E!***************", kWords, Keys({kCtrlRight, kCtrlT}),
     "one three", 4},
    {"Ctrl+Backspace deletes the word left", "!E!***************", kWords,
     Keys({kCtrlRight, kCtrlRight, kCtrlBackspace}), "one three", 4},
    {"Ctrl+U empties from the cursor on", "!E!***************", kWords, Keys({kCtrlRight, kCtrlU}),
     "one", 4},
    {"Ctrl+R puts the buffer's text back", "!E!***************", kWords, Keys({'X', 'Y', kCtrlR}),
     kWords, 2},
};

class PictureTest : public testing_pc::ScreenTest,
                    public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, TypingAndEditing) {
  const PictureCase& c = GetParam();
  // memset fills text and canary alike with '#', so any write past the 40-byte text changes the
  // canary, which the last check reads.
  struct {
    char text[40];
    char canary[8];
  } buffer;
  std::memset(&buffer, '#', sizeof buffer);
  // The case text plus its terminator must fit in 40 bytes; bytes after the terminator stay '#'.
  std::strcpy(buffer.text, c.before);

  kit::OpenWindow(0, 0, 0, 24, 79, 5, 0x1B, 0x1B);
  kit::FormBegin(0x1E, 0x71, 1);
  kit::FieldDefine({.row = kFieldRow,
                    .col = kFieldCol,
                    .buffer = buffer.text,
                    .picture = c.picture,
                    .options = 0x0A00,
                    .number = 1});
  // Null source and null end-key slot: keys come from the fake platform's typed queue and the
  // ending key is not recorded.
  kit::FormKeySource(nullptr, nullptr);
  for (uint16_t k : c.keys) fake.platform.Type(k);
  // Stays -1 when the form ends before it pauses, as when a full last field ends it; otherwise the
  // pause handler stores the column relative to the field's first column and ends the form with
  // Ctrl+Enter.
  int cursor = -1;
  AtPause([&] {
    cursor = CursorCol() - kFieldCol;
    Type({kCtrlEnter});
  });
  kit::FormRun(1);

  EXPECT_STREQ(buffer.text, c.stored);
  EXPECT_EQ(cursor, c.cursor);
  EXPECT_EQ(std::string(buffer.canary, 8), "########");
}

// gtest names allow only letters, digits and underscores, so every other character becomes '_';
// "End, Backspace" becomes End__Backspace.
INSTANTIATE_TEST_SUITE_P(Form, PictureTest, ::testing::ValuesIn(kCases), [](const auto& test) {
  std::string name;
  for (const char* p = test.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

}  // namespace
