/*
 * Stores the text screen as a grid of cells and clips every access at the screen edge through
 * OnScreen, so callers may pass any row and column.
 */
#include "pc/video.h"

namespace pc {

namespace {
bool OnScreen(int row, int col) {
  return row >= 0 && row < kRows && col >= 0 && col < kCols;
}
}  // namespace

void VideoBuffer::Clear(Cell fill) {
  for (auto& row : cells_) row.fill(fill);
}

Cell VideoBuffer::Get(int row, int col) const {
  return OnScreen(row, col) ? cells_[row][col] : Cell{};
}

void VideoBuffer::Set(int row, int col, Cell cell) {
  if (OnScreen(row, col)) cells_[row][col] = cell;
}

void VideoBuffer::SetAttr(int row, int col, uint8_t attr) {
  if (OnScreen(row, col)) cells_[row][col].attr = attr;
}

std::string VideoBuffer::RowText(int row) const {
  std::string text;
  if (row < 0 || row >= kRows) return text;
  // Characters go out as raw bytes, so code page 437 codes above 7Fh are not translated.
  for (const Cell& c : cells_[row]) text.push_back(static_cast<char>(c.ch));
  return text;
}

}  // namespace pc
