#include "host/screen_writer.h"

#include "host/cp437.h"

namespace host {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string ScreenWriter::Update(const pc::VideoBuffer& video) {
  std::string out;
  bool full = full_;
  full_ = false;
  if (full) {
    out += codes_.reset;
    attr_ = -1;
    row_ = col_ = -1;
    cursorVisible_ = -1;
  }
  const auto& cells = video.cells();
  for (int r = 0; r < pc::kRows; ++r) {
    for (int c = 0; c < pc::kCols; ++c) {
      const pc::Cell& cell = cells[r][c];
      if (!full && cell == shown_[r][c]) continue;
      shown_[r][c] = cell;
      if (r >= visibleRows_ || c >= visibleCols_) continue;
      if (r != row_ || c != col_) out += codes_.move(r, c);
      if (cell.attr != attr_) {
        out += codes_.colours(cell.attr);
        attr_ = cell.attr;
      }
      // The control range draws as the PC's glyphs; NUL as a blank.
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      row_ = r;
      col_ = c + 1;
      // Past the last column the terminal's cursor is in its wrap state:
      // address it afresh before the next cell.
      if (col_ >= pc::kCols || col_ >= visibleCols_) row_ = col_ = -1;
    }
  }
  bool inside = video.cursorRow < visibleRows_ && video.cursorCol < visibleCols_;
  int visible = video.cursorVisible && inside ? 1 : 0;
  if (visible && (video.cursorRow != row_ || video.cursorCol != col_)) {
    out += codes_.move(video.cursorRow, video.cursorCol);
    row_ = video.cursorRow;
    col_ = video.cursorCol;
  }
  if (visible != cursorVisible_) {
    out += visible ? codes_.showCursor : codes_.hideCursor;
    cursorVisible_ = visible;
  }
  return out;
}

std::string ScreenWriter::Finish() const {
  return codes_.reset + codes_.showCursor;
}

}  // namespace host
