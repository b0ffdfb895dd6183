#include "host/screen_writer.h"

#include <algorithm>

#include "codec/cp437.h"
#include "util/utf8.h"

namespace host {

namespace {

void KeepShorter(std::string& best, std::string candidate) {
  if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
}

}  // namespace

std::string ScreenWriter::Glyph(const pc::Cell& cell, bool* acs) const {
  *acs = false;
  if (codes_.narrow) {
    TerminalCodes::NarrowGlyph g = codes_.narrow(cell.ch);
    *acs = g.acs;
    return g.bytes;
  }
  std::string bytes;
  // The control range draws as the PC's glyphs; NUL as a blank.
  util::AppendUtf8(bytes, codec::Cp437ToUnicode(cell.ch));
  return bytes;
}

std::string ScreenWriter::AcsTo(bool acs) {
  if (!codes_.narrow || acs_ == static_cast<int>(acs)) return {};
  acs_ = acs;
  return acs ? codes_.enterAcs : codes_.exitAcs;
}

// The shortest way from where the cursor stands to (row, col): an absolute
// address, a move along the row, a new line after the last column, or the
// cells in between written again when they are few and in the current
// attribute.
std::string ScreenWriter::MoveTo(int row, int col) const {
  std::string best = codes_.move(row, col);
  auto fromColumn0 = [&](std::string prefix) {
    if (col == 0) return prefix;
    return codes_.right ? prefix + codes_.right(col) : std::string();
  };
  if (row == row_ && col_ >= 0) {
    if (col > col_) {
      if (codes_.right) KeepShorter(best, codes_.right(col - col_));
      std::string again;
      bool usable = true;
      for (int c = col_; c < col && usable; ++c) {
        bool acs = false;
        again += Glyph(shown_[row][c], &acs);
        usable = shown_[row][c].attr == attr_ && again.size() < best.size() &&
                 (!codes_.narrow || static_cast<int>(acs) == acs_);
      }
      if (usable) KeepShorter(best, again);
    }
    if (codes_.column) KeepShorter(best, codes_.column(col));
    if (col < col_ && !codes_.carriageReturn.empty())
      KeepShorter(best, fromColumn0(codes_.carriageReturn));
  }
  if (wrapRow_ >= 0 && row == wrapRow_ + 1 && !codes_.down.empty() &&
      !codes_.carriageReturn.empty())
    KeepShorter(best, fromColumn0(codes_.carriageReturn + codes_.down));
  return best;
}

std::string ScreenWriter::AttrTo(uint8_t attr) const {
  return codes_.change ? codes_.change(attr_, attr) : codes_.colours(attr);
}

std::string ScreenWriter::Update(const pc::VideoBuffer& video) {
  std::string out;
  bool full = full_;
  full_ = false;
  if (full) {
    out += codes_.reset;
    attr_ = -1;
    acs_ = -1;
    row_ = col_ = -1;
    wrapRow_ = -1;
    cursorVisible_ = -1;
  }
  const auto& cells = video.cells();
  for (int r = 0; r < pc::kRows; ++r) {
    for (int c = 0; c < pc::kCols;) {
      const pc::Cell& cell = cells[r][c];
      if (!full && cell == shown_[r][c]) {
        ++c;
        continue;
      }
      // A run of changed cells that all hold this character and attribute.
      int run = 1;
      while (c + run < pc::kCols && cells[r][c + run] == cell &&
             (full || !(cells[r][c + run] == shown_[r][c + run])))
        ++run;
      for (int i = 0; i < run; ++i) shown_[r][c + i] = cell;
      if (r >= visibleRows_ || c >= visibleCols_) {
        c += run;
        continue;
      }
      if (c + run > visibleCols_) run = visibleCols_ - c;
      if (r != row_ || c != col_) out += MoveTo(r, c);
      if (cell.attr != attr_) {
        out += AttrTo(cell.attr);
        attr_ = cell.attr;
        acs_ = -1;  // a reset of the attributes may take the character set along
      }
      bool acs = false;
      std::string glyph = Glyph(cell, &acs);
      out += AcsTo(acs);
      std::string repeated = run > 1 && codes_.repeat ? codes_.repeat(glyph, run) : std::string();
      if (!repeated.empty() && repeated.size() < glyph.size() * static_cast<size_t>(run)) {
        out += repeated;
      } else {
        for (int i = 0; i < run; ++i) out += glyph;
      }
      c += run;
      row_ = r;
      col_ = c;
      wrapRow_ = -1;
      // Past the last column the terminal's cursor is in its wrap state:
      // only a new line or an address is sure to place it.
      if (col_ >= pc::kCols || col_ >= visibleCols_) {
        wrapRow_ = r;
        row_ = col_ = -1;
      }
    }
  }
  bool inside = video.cursorRow < visibleRows_ && video.cursorCol < visibleCols_;
  int visible = video.cursorVisible && inside ? 1 : 0;
  if (visible && (video.cursorRow != row_ || video.cursorCol != col_)) {
    out += MoveTo(video.cursorRow, video.cursorCol);
    row_ = video.cursorRow;
    col_ = video.cursorCol;
    wrapRow_ = -1;
  }
  if (!visible && codes_.hideCursor.empty()) {
    // A terminal that cannot hide its cursor has it parked in the corner,
    // out of the way of what the screen shows.
    int row = std::min(visibleRows_, pc::kRows) - 1, col = std::min(visibleCols_, pc::kCols) - 1;
    if (row >= 0 && col >= 0 && (row != row_ || col != col_)) {
      out += MoveTo(row, col);
      row_ = row;
      col_ = col;
      wrapRow_ = -1;
    }
  }
  if (visible != cursorVisible_) {
    out += visible ? codes_.showCursor : codes_.hideCursor;
    cursorVisible_ = visible;
  }
  return out;
}

std::string ScreenWriter::Finish() const {
  return (codes_.narrow && acs_ != 0 ? codes_.exitAcs : std::string()) + codes_.reset +
         codes_.showCursor;
}

}  // namespace host
