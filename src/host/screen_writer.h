#pragma once
// Turns the change from one screen to the next into the bytes a terminal
// needs: cursor moves only where the changed cells are not contiguous,
// colours only where the attribute changes, characters as UTF-8. The
// terminal's attribute is left as the last cell set it (no reset after each
// update), so typing into a field costs the typed character and little else.
//
// The escape codes come from the terminal description (TerminalCodes); the
// writer itself is pure and can be tested and fuzzed without a terminal.

#include <cstdint>
#include <functional>
#include <string>

#include "pc/video.h"

namespace host {

struct TerminalCodes {
  std::function<std::string(int row, int col)> move;  // absolute cursor address
  std::function<std::string(uint8_t attr)> colours;   // select a PC attribute
  std::string reset;                                  // attributes back to normal
  std::string hideCursor;
  std::string showCursor;

  // Shorter forms the terminal may offer; an empty one is not used.
  // From one attribute to another (from is -1 when unknown): only what differs.
  std::function<std::string(int from, uint8_t to)> change;
  std::function<std::string(int n)> right;     // n columns to the right
  std::function<std::string(int col)> column;  // to a column of the same row
  std::string carriageReturn;                  // to column 0 of the same row
  // One row down, also from the wrap state after the last column (only
  // given for terminals that hold the cursor there instead of wrapping).
  std::string down;
  // A glyph given by its bytes and repeated count times (the glyph's own
  // bytes included); empty where the terminal cannot repeat that glyph.
  std::function<std::string(const std::string& glyph, int count)> repeat;

  // Where the terminal takes no UTF-8: the bytes for a code page 437
  // character and whether they are meant in the alternate character set,
  // which enterAcs and exitAcs switch on and off. Unset: UTF-8.
  struct NarrowGlyph {
    std::string bytes;
    bool acs = false;
  };
  std::function<NarrowGlyph(uint8_t ch)> narrow;
  std::string enterAcs, exitAcs;
};

class ScreenWriter {
 public:
  explicit ScreenWriter(TerminalCodes codes) : codes_(std::move(codes)) {}

  // The bytes that bring the terminal from what it shows to the video
  // buffer. After Invalidate() every cell is sent again.
  std::string Update(const pc::VideoBuffer& video);
  void Invalidate() { full_ = true; }

  // The terminal's size: cells beyond it are not sent (a terminal made
  // smaller than 80 x 25 shows the top-left part instead of wrapped rows).
  void Resize(int rows, int cols) {
    visibleRows_ = rows;
    visibleCols_ = cols;
    full_ = true;
  }

  // The bytes that leave the terminal's attributes and cursor as found.
  std::string Finish() const;

 private:
  std::string MoveTo(int row, int col) const;
  std::string AttrTo(uint8_t attr) const;
  // The bytes of a cell's character; *acs tells whether they are meant in
  // the alternate character set.
  std::string Glyph(const pc::Cell& cell, bool* acs) const;
  // The switch into or out of the alternate character set, where needed.
  std::string AcsTo(bool acs);

  TerminalCodes codes_;
  pc::VideoBuffer::Screen shown_{};
  bool full_ = true;
  int attr_ = -1;            // the terminal's current attribute; -1 unknown
  int row_ = -1, col_ = -1;  // where the terminal's cursor stands; -1 unknown
  int wrapRow_ = -1;         // the row whose last column was just written
  int cursorVisible_ = -1;
  int acs_ = -1;  // whether the alternate character set is on; -1 unknown
  int visibleRows_ = pc::kRows, visibleCols_ = pc::kCols;
};

}  // namespace host
