/*
 * Tests ScreenWriter, which compares a pc::VideoBuffer with what it last sent and returns the
 * terminal bytes for the difference. The terminal codes are readable fakes, so each expected
 * string shows every move, colour and cursor code the writer chose. Each test changes the buffer
 * and calls Update. Resize limits output to the terminal's size, Invalidate forces a full redraw,
 * and Finish returns the codes that restore the terminal.
 */
#include "host/screen_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Moves print as <row,col>, colours as {attr in hex}, reset as R, hide as H and show as S. No
// short forms are set, so every move is a full address.
host::TerminalCodes FakeCodes() {
  host::TerminalCodes codes;
  codes.move = [](int r, int c) { return "<" + std::to_string(r) + "," + std::to_string(c) + ">"; };
  codes.colours = [](uint8_t attr) {
    char text[8];
    std::snprintf(text, sizeof text, "{%02X}", attr);
    return std::string(text);
  };
  codes.reset = "R";
  codes.hideCursor = "H";
  codes.showCursor = "S";
  return codes;
}

TEST(ScreenWriter, FirstUpdateSendsEveryCellOnce) {
  host::ScreenWriter writer(FakeCodes());
  pc::VideoBuffer video;
  video.Clear({'.', 0x1B});
  video.Set(0, 1, {0xB0, 0x1B});  // light shade goes out as UTF-8
  video.cursorVisible = false;
  std::string out = writer.Update(video);
  // rfind at position 0 is a starts-with test: reset, home, the colour, then the cells, with 0xB0
  // sent as three UTF-8 bytes.
  EXPECT_EQ(out.rfind("R<0,0>{1B}.\xE2\x96\x91.", 0), 0u) << out.substr(0, 40);
  // One move per row (the wrap state after column 79 is never trusted).
  size_t moves = 0;
  // Counting '<' counts the moves: one per row, 25 in all, with no final move because the cursor
  // is hidden.
  for (size_t i = out.find('<'); i != std::string::npos; i = out.find('<', i + 1)) ++moves;
  EXPECT_EQ(moves, 25u);
  EXPECT_EQ(out.back(), 'H');
  // The writer remembers what it sent, so an unchanged buffer costs nothing.
  EXPECT_EQ(writer.Update(video), "") << "nothing changed, nothing sent";
}

TEST(ScreenWriter, ACursorThatCannotBeHiddenIsParkedInTheCorner) {
  host::TerminalCodes codes = FakeCodes();
  // With no hide or show code, a hidden cursor is moved to the bottom-right corner instead, which
  // is 24,79 on the default 25 by 80 terminal.
  codes.hideCursor.clear();
  codes.showCursor.clear();
  host::ScreenWriter writer(codes);
  pc::VideoBuffer video;
  video.Clear({' ', 0x1B});
  video.cursorRow = 9;
  video.cursorCol = 22;
  video.cursorVisible = false;
  std::string out = writer.Update(video);
  EXPECT_EQ(out.substr(out.size() - 7), "<24,79>") << "parked after the full screen";
  video.Set(3, 4, {'x', 0x1B});
  EXPECT_EQ(writer.Update(video), "<3,4>x<24,79>") << "back to the corner after a change";
  video.cursorVisible = true;
  // Showing the cursor emits only a move to its position; there is no S because showCursor is
  // empty.
  EXPECT_EQ(writer.Update(video), "<9,22>") << "shown again where it stands";
  writer.Resize(20, 60);
  video.cursorVisible = false;
  out = writer.Update(video);
  EXPECT_EQ(out.substr(out.size() - 7), "<19,59>") << "the corner of a smaller terminal";
}

TEST(ScreenWriter, SendsOnlyWhatChangedWithTheFewestCodes) {
  host::ScreenWriter writer(FakeCodes());
  pc::VideoBuffer video;
  video.Clear({' ', 0x1B});
  video.cursorRow = 9;
  video.cursorCol = 22;
  // The first Update sends the full screen, so each step below expects only its own change.
  writer.Update(video);

  struct Step {
    const char* what;
    void (*change)(pc::VideoBuffer&);
    const char* bytes;
  } steps[] = {
      {"a field character where the cursor stands",
       [](pc::VideoBuffer& v) {
         // The terminal cursor already stands at 9,22, so only the new colour and the character go
         // out. The terminal cursor then ends at column 23, which matches cursorCol, so no move
         // back is needed.
         v.Set(9, 22, {'J', 0x71});
         v.cursorCol = 23;
       },
       "{71}J"},
      {"the next typed character costs itself alone",
       [](pc::VideoBuffer& v) {
         v.Set(9, 23, {'o', 0x71});
         v.cursorCol = 24;
       },
       "o"},
      {"a change elsewhere moves, then the cursor goes back",
       [](pc::VideoBuffer& v) {
         v.Set(2, 5, {'x', 0x71});
       },
       "<2,5>x<9,24>"},
      {"a new attribute on the same character", [](pc::VideoBuffer& v) { v.SetAttr(9, 24, 0x74); },
       "{74} <9,24>"},
      {"the last column leaves the cursor to be addressed",
       [](pc::VideoBuffer& v) {
         // After column 79 the terminal's position is not trusted, so the adjacent cell at 4,0
         // still gets a full address.
         v.Set(3, 79, {'z', 0x74});
         v.Set(4, 0, {'y', 0x74});
       },
       "<3,79>z<4,0>y<9,24>"},
      {"hiding the cursor needs no move", [](pc::VideoBuffer& v) { v.cursorVisible = false; }, "H"},
  };
  for (const Step& step : steps) {
    step.change(video);
    EXPECT_EQ(writer.Update(video), step.bytes) << step.what;
  }
  // Invalidate forgets what was sent, so all 2000 cells go out again and the output exceeds 2000
  // bytes.
  writer.Invalidate();
  EXPECT_GT(writer.Update(video).size(), 2000u);
  // Finish gives reset and then show cursor.
  EXPECT_EQ(writer.Finish(), "RS");
}

TEST(ScreenWriter, ASmallerTerminalGetsOnlyWhatFitsAndNoWrappedRows) {
  host::ScreenWriter writer(FakeCodes());
  pc::VideoBuffer video;
  video.Clear({'.', 0x1B});
  // Row 22 is below the 20 visible rows, so no move to the cursor is sent and the output still
  // ends with H.
  video.cursorRow = 22;  // below the visible rows: not shown
  writer.Resize(20, 70);
  std::string out = writer.Update(video);
  EXPECT_EQ(out.find("<20,"), std::string::npos);
  // Index 1 follows the leading R. Each row is cut to 70 cells and the next row gets its own
  // address rather than wrapping.
  EXPECT_EQ(out.find("<0,0>{1B}" + std::string(70, '.') + "<1,0>"), 1u);
  EXPECT_EQ(out.back(), 'H');
  writer.Resize(25, 80);
  // After growing, the rows that were not shown are sent, including row 24.
  EXPECT_NE(writer.Update(video).find("<24,0>"), std::string::npos) << "all again when it grows";
}

// The fake codes plus the short forms, each visible in the output.
host::TerminalCodes ShortCodes() {
  // This adds a colour change given its previous value, a move right by n, a move to a column,
  // carriage return, line feed and a run of one glyph with a count.
  host::TerminalCodes codes = FakeCodes();
  codes.change = [](int from, uint8_t to) {
    char text[16];
    std::snprintf(text, sizeof text, "{%02X>%02X}", from & 0xFF, to);
    return std::string(text);
  };
  codes.right = [](int n) { return "[>" + std::to_string(n) + "]"; };
  codes.column = [](int col) { return "[|" + std::to_string(col) + "]"; };
  codes.carriageReturn = "CR";
  codes.down = "LF";
  codes.repeat = [](const std::string& glyph, int count) {
    return glyph + "*" + std::to_string(count);
  };
  return codes;
}

TEST(ScreenWriter, TakesTheShortestFormOfEachMoveRunAndColour) {
  struct Case {
    const char* what;
    void (*change)(pc::VideoBuffer&);
    const char* bytes;
  } cases[] = {
      {"a run of one character goes out once with its count",
       [](pc::VideoBuffer& v) {
         // Columns 10 to 30 make 21 cells, so one '-' and the count 21 go out, with the colour
         // change from 1B to 1E.
         for (int c = 10; c < 31; ++c) v.Set(3, c, {'-', 0x1E});
       },
       "<3,10>{1B>1E}-*21"},
      {"two alike are cheaper written out",
       [](pc::VideoBuffer& v) {
         v.cells()[3][10].ch = 'x';
         v.cells()[3][11].ch = 'x';
       },
       "<3,10>xx"},
      {"a short gap in the current colour is written again",
       [](pc::VideoBuffer& v) {
         // Columns 11 and 12 are blanks in the current colour, so writing them again is cheaper
         // than a move.
         v.cells()[3][10].ch = 'a';
         v.cells()[3][13].ch = 'b';
       },
       "<3,10>a  b"},
      {"a longer gap is a move to the right",
       [](pc::VideoBuffer& v) {
         // The 19 blanks from column 11 to 29 become one move right.
         v.cells()[3][10].ch = 'a';
         v.cells()[3][30].ch = 'b';
       },
       "<3,10>a[>19]b"},
      {"a gap in another colour is never written again",
       [](pc::VideoBuffer& v) {
         // Cell 4,11 is in colour 74, so it is skipped with a move right of 1 rather than
         // rewritten.
         v.cells()[4][10].ch = 'a';
         v.cells()[4][12].ch = 'b';
       },
       "<4,10>a[>1]b"},
      {"back to the row's start is a carriage return",
       [](pc::VideoBuffer& v) {
         v.cells()[3][40].ch = 'a';
         v.cursorVisible = true;
         v.cursorRow = 3;
         v.cursorCol = 0;
       },
       "<3,40>aCRS"},
      {"back along the row to a column",
       [](pc::VideoBuffer& v) {
         v.cells()[3][40].ch = 'a';
         v.cursorVisible = true;
         v.cursorRow = 3;
         v.cursorCol = 2;
       },
       "<3,40>a[|2]S"},
      {"after the last column the next row starts with a new line",
       [](pc::VideoBuffer& v) {
         // The terminal cursor is past column 79, so carriage return plus line feed reach 4,0.
         v.cells()[3][79].ch = 'z';
         v.cells()[4][0].ch = 'y';
       },
       "<3,79>zCRLFy"},
      {"only the colour that differs is changed, and back",
       [](pc::VideoBuffer& v) {
         // The space at 3,10 gets the change from 1B to 74, and the colour goes back to 1B before
         // q.
         v.SetAttr(3, 10, 0x74);
         v.cells()[3][11].ch = 'q';
       },
       "<3,10>{1B>74} {74>1B}q"},
  };
  for (const Case& c : cases) {
    host::ScreenWriter writer(ShortCodes());
    pc::VideoBuffer video;
    video.Clear({' ', 0x1B});
    // Every case starts from a blank screen in colour 1B, except cell 4,11 in colour 74.
    video.SetAttr(4, 11, 0x74);
    video.cursorVisible = false;
    // The first Update sends the full screen, so the case's Update returns only its change.
    writer.Update(video);
    c.change(video);
    EXPECT_EQ(writer.Update(video), c.bytes) << c.what;
  }
}

}  // namespace
