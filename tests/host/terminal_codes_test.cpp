#include "host/terminal_codes.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/cp437.h"
#include "host/screen_writer.h"
#include "support/vt_model.h"
#include "util/utf8.h"

namespace {

// The terminal's order of the PC's colours (blue = 1 on the PC, 4 there).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

using testing_pc::VtModel;

// The colours a PC attribute shows as, in the model's terms, for a terminal
// of this many colours (0: bold and reverse only).
VtModel::Cell Expected(const pc::Cell& cell, int colours) {
  VtModel::Cell e;
  e.glyph.clear();
  util::AppendUtf8(e.glyph, codec::Cp437ToUnicode(cell.ch));
  int f = cell.attr & 0x0F, b = (cell.attr >> 4) & 0x07;
  if (colours >= 16) {
    e.fg = kAnsi[f & 7] + (f & 8);
    e.bg = kAnsi[b];
  } else if (colours == 8) {
    e.fg = kAnsi[f & 7];
    e.bg = kAnsi[b];
    e.bold = (f & 8) != 0;
  } else {
    // Black and blue backgrounds plain, the others reversed, the coloured
    // ones among them bold too.
    e.reverse = b >= 2;
    e.bold = (f & 8) != 0 || (b >= 2 && b != 7);
  }
  return e;
}

// A run of screens like the card's: the background pattern, a framed window
// with a shadow and text, a field highlight moving, typing, a bar moving
// between dim and bright items, and scattered changes across the screen.
std::vector<pc::VideoBuffer> Screens() {
  std::vector<pc::VideoBuffer> screens;
  pc::VideoBuffer v;
  v.Clear({0xB0, 0x1B});
  for (int c = 20; c < 60; ++c) {
    v.Set(5, c, {0xC4, 0x1B});
    v.Set(12, c, {0xC4, 0x1B});
    v.SetAttr(13, c + 2, 0x07);
  }
  for (int r = 6; r < 12; ++r) {
    v.Set(r, 20, {0xB3, 0x1B});
    for (int c = 21; c < 59; ++c) v.Set(r, c, {' ', 0x1B});
    v.Set(r, 59, {0xB3, 0x1B});
    v.SetAttr(r, 60, 0x07);
    v.SetAttr(r, 61, 0x07);
  }
  for (int c = 0; c < 7; ++c) v.Set(7, 30 + c, {static_cast<uint8_t>("SKYRIFT"[c]), 0x1E});
  for (int c = 0; c < 10; ++c) v.Set(9, 22 + c, {' ', 0x71});
  for (int c = 0; c < 10; ++c) v.Set(10, 22 + c, {' ', 0x1E});
  v.cursorRow = 9;
  v.cursorCol = 22;
  screens.push_back(v);
  // Tab: the highlight moves to the next field.
  for (int c = 0; c < 10; ++c) {
    v.SetAttr(9, 22 + c, 0x1E);
    v.SetAttr(10, 22 + c, 0x71);
  }
  v.cursorRow = 10;
  screens.push_back(v);
  for (char ch : std::string("Jo Ann")) {
    v.cells()[10][v.cursorCol].ch = static_cast<uint8_t>(ch);
    ++v.cursorCol;
    screens.push_back(v);
  }
  // The menu bar from dim to bright and back; the cursor hidden.
  v.cursorVisible = false;
  for (int c = 0; c < 8; ++c) v.SetAttr(11, 24 + c, 0x74);
  screens.push_back(v);
  for (int c = 0; c < 8; ++c) {
    v.SetAttr(11, 24 + c, 0x1E);
    v.SetAttr(11, 40 + c, 0x74);
  }
  screens.push_back(v);
  // Scattered cells, the last column included, deterministic.
  uint32_t seed = 12345;
  for (int step = 0; step < 30; ++step) {
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1103515245u + 12345u;
      int r = static_cast<int>(seed >> 8) % 25, c = static_cast<int>(seed >> 16) % 80;
      if (k % 4 == 0) c = 79;
      uint8_t attr = (seed & 0x100) ? 0x1B : (seed & 0x200) ? 0x74 : 0x07;
      int len = 1 + static_cast<int>(seed >> 28);
      for (int i = 0; i < len; ++i)
        v.Set(r, c + i, {static_cast<uint8_t>(k % 3 ? 0xB0 : 'a' + k), attr});
    }
    v.cursorVisible = step % 3 == 0;
    v.cursorRow = step % 25;
    v.cursorCol = (step * 7) % 80;
    screens.push_back(v);
  }
  return screens;
}

class TerminalCodesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    int error = 0;
    if (setupterm(const_cast<char*>(GetParam()), STDERR_FILENO, &error) != OK)
      GTEST_SKIP() << GetParam() << " is not installed";
  }
  void TearDown() override {
    if (cur_term != nullptr) del_curterm(cur_term);
    cur_term = nullptr;
  }
};

TEST_P(TerminalCodesTest, EveryScreenReadsRightWithoutPaddingText) {
  int colours = tigetnum(const_cast<char*>("colors"));
  char* setaf = tigetstr(const_cast<char*>("setaf"));
  if (setaf == nullptr || setaf == reinterpret_cast<char*>(-1) || colours < 8) colours = 0;
  host::ScreenWriter writer(host::CodesFromTerminfo(true));
  VtModel model;
  int shown = 0;
  for (const pc::VideoBuffer& video : Screens()) {
    std::string bytes = writer.Update(video);
    EXPECT_EQ(bytes.find("$<"), std::string::npos) << "padding sent as text: " << GetParam();
    model.Feed(bytes);
    ASSERT_TRUE(model.unknown.empty()) << GetParam() << ": " << model.unknown.front();
    for (int r = 0; r < pc::kRows; ++r) {
      for (int c = 0; c < pc::kCols; ++c) {
        VtModel::Cell want = Expected(video.cells()[r][c], colours);
        const VtModel::Cell& got = model.cells[r][c];
        ASSERT_TRUE(got.glyph == want.glyph && got.fg == want.fg && got.bg == want.bg &&
                    got.bold == want.bold && got.reverse == want.reverse)
            << GetParam() << " screen " << shown << " cell " << r << "," << c << ": '" << got.glyph
            << "' " << got.fg << "/" << got.bg << " bold " << got.bold << " rev " << got.reverse
            << ", want '" << want.glyph << "' " << want.fg << "/" << want.bg;
      }
    }
    if (video.cursorVisible) {
      EXPECT_EQ(model.row * 100 + model.col, video.cursorRow * 100 + video.cursorCol)
          << GetParam() << " screen " << shown;
    }
    ++shown;
  }
  EXPECT_EQ(host::PaddedCap("sgr0").find("$<"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Entries, TerminalCodesTest,
                         ::testing::Values("xterm-256color", "xterm", "tmux-256color",
                                           "screen-256color", "vt100", "vt220", "linux"),
                         [](const auto& test) {
                           std::string name = test.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(TerminalCodes, RepeatAndShortColourChangesWhereTheEntryHasThem) {
  int error = 0;
  if (setupterm(const_cast<char*>("xterm-256color"), STDERR_FILENO, &error) != OK)
    GTEST_SKIP() << "xterm-256color is not installed";
  EXPECT_FALSE(host::CodesFromTerminfo(false).repeat) << "used only where it was seen to work";
  EXPECT_EQ(host::RepeatProbe(), "\x1b[1;1H \x1b[4b\x1b[6n");
  host::TerminalCodes codes = host::CodesFromTerminfo(true);
  ASSERT_TRUE(codes.repeat);
  EXPECT_EQ(codes.repeat(" ", 21), " \x1b[20b");
  EXPECT_EQ(codes.repeat("\xE2\x96\x91", 23), "") << "UTF-8 glyphs are not repeated";
  EXPECT_EQ(codes.change(-1, 0x1B), "\x1b[96;44m");
  EXPECT_EQ(codes.change(0x1B, 0x1E), "\x1b[93m") << "only the foreground";
  EXPECT_EQ(codes.change(0x1E, 0x74), "\x1b[31;47m");
  EXPECT_EQ(codes.change(0x1B, 0x0B), "\x1b[40m") << "only the background";
  del_curterm(cur_term);
  cur_term = nullptr;
  ASSERT_EQ(setupterm(const_cast<char*>("xterm"), STDERR_FILENO, &error), OK);
  codes = host::CodesFromTerminfo(true);
  EXPECT_EQ(codes.change(0x74, 0x1E), "\x1b[1;33;44m") << "bold added, no reset";
  EXPECT_EQ(codes.change(0x1E, 0x74), "\x1b(B\x1b[0;31;47m") << "bold off needs the reset";
  del_curterm(cur_term);
  cur_term = nullptr;
}

// On a terminal without colours every highlight of the card stands out from
// what it moves over: reversed on the card's blue, bold on a pick list's
// white.
TEST(TerminalCodes, HighlightsStandOutWithoutColours) {
  struct Pair {
    const char* what;
    uint8_t highlight, around;
    bool byReverse;  // else by bold
  } pairs[] = {{"the selected choice", 0x74, 0x1E, true},
               {"the field being edited", 0x71, 0x1E, true},
               {"a pick list's bar", 0x34, 0x74, false},
               {"a dialog on the background", 0x74, 0x1B, true}};
  for (const char* term : {"vt100", "vt220"}) {
    int error = 0;
    if (setupterm(const_cast<char*>(term), STDERR_FILENO, &error) != OK) continue;
    host::TerminalCodes codes = host::CodesFromTerminfo(false);
    for (const Pair& p : pairs) {
      VtModel model;
      model.Feed(codes.colours(p.highlight) + "a" + codes.change(p.highlight, p.around) + "b");
      ASSERT_TRUE(model.unknown.empty()) << term << ": " << model.unknown.front();
      const VtModel::Cell &a = model.cells[0][0], &b = model.cells[0][1];
      if (p.byReverse) {
        EXPECT_TRUE(a.reverse && !b.reverse) << term << ": " << p.what;
      } else {
        EXPECT_TRUE(a.bold && !b.bold) << term << ": " << p.what;
      }
    }
    del_curterm(cur_term);
    cur_term = nullptr;
  }
}

// A terminal that takes no UTF-8 gets nothing above 7Fh: lines, corners and
// shades through the description's alternate set, the rest as ASCII.
TEST(TerminalCodes, WithoutUtf8OnlyAsciiAndTheAlternateSetGoOut) {
  struct Case {
    const char* term;
    bool hasAcs;
  } cases[] = {{"xterm", true}, {"vt100", true}, {"linux", true}, {"dumb", false}};
  for (const Case& c : cases) {
    int error = 0;
    if (setupterm(const_cast<char*>(c.term), STDERR_FILENO, &error) != OK) continue;
    host::TerminalCodes codes = host::CodesFromTerminfo(false, false);
    ASSERT_TRUE(codes.narrow) << c.term;
    struct Glyph {
      uint8_t ch;
      const char* acs;  // the VT100 letter where the set has it
      const char* ascii;
    } glyphs[] = {{0xC9, "l", "+"},     {0xCD, "q", "="},    {0xBA, "x", "|"},
                  {0xB3, "x", "|"},     {0xB0, "a", "."},    {0xC4, "q", "-"},
                  {0x82, nullptr, "e"}, {'A', nullptr, "A"}, {0x00, nullptr, " "},
                  {0xFF, nullptr, " "}};
    for (const Glyph& g : glyphs) {
      host::TerminalCodes::NarrowGlyph got = codes.narrow(g.ch);
      bool viaAcs = c.hasAcs && g.acs != nullptr;
      EXPECT_EQ(got.acs, viaAcs) << c.term << " " << int{g.ch};
      // The standard entries show each letter as itself.
      EXPECT_EQ(got.bytes, viaAcs ? g.acs : g.ascii) << c.term << " " << int{g.ch};
    }
    for (int ch = 0; ch < 256; ++ch) {
      std::string bytes = codes.narrow(static_cast<uint8_t>(ch)).bytes;
      ASSERT_EQ(bytes.size(), 1u) << c.term << " " << ch;
      EXPECT_TRUE(bytes[0] >= 0x20 && bytes[0] < 0x7F) << c.term << " " << ch;
    }
    // A screen of boxes and shades: the alternate set switched on and off
    // around them, no byte above 7Fh.
    pc::VideoBuffer video;
    for (int col = 0; col < 80; ++col) video.Set(0, col, {0xB0, 0x17});
    video.Set(1, 0, {0xC9, 0x1F});
    video.Set(1, 1, {'A', 0x1F});
    host::ScreenWriter writer(codes);
    std::string bytes = writer.Update(video) + writer.Finish();
    for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80) << c.term;
    if (c.hasAcs) {
      std::string on = host::PaddedCap("smacs"), off = host::PaddedCap("rmacs");
      size_t a = bytes.find(on), line = bytes.find(on + "l");
      EXPECT_NE(a, std::string::npos) << c.term;
      EXPECT_NE(line, std::string::npos) << c.term;
      EXPECT_NE(bytes.find(off + "A", line), std::string::npos) << c.term;
    }
    del_curterm(cur_term);
    cur_term = nullptr;
  }
}

}  // namespace
