// Text output into the current window: PrintAt, PutChar, MoveCursor and
// PrintCentred. Text runs on at the start of the next interior line when it
// reaches the right edge and scrolls the interior when it passes the bottom.

#include <cstring>

#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/pc.h"

namespace kit {

namespace {

// Writes one character at (row, col), then advances with wrap and scroll.
void Emit(Window& w, int& row, int& col, uint8_t ch, uint8_t attr) {
  if (col >= w.interiorCols()) {
    col = 0;
    ++row;
  }
  if (row >= w.interiorRows()) {
    ScrollInterior();
    row = w.interiorRows() - 1;
  }
  WriteInterior(row, col, ch, attr);
  ++col;
}

}  // namespace

void PrintAt(int row, int col, uint8_t attr, const char* text) {
  if (text == nullptr) return;
  Window* w = CurrentWindow();
  if (w == nullptr) {
    for (size_t i = 0; text[i] != '\0'; ++i)
      pc::ThePc().video.Set(row, col + static_cast<int>(i), {static_cast<uint8_t>(text[i]), attr});
    return;
  }
  if (row < 0 || col < 0 || row >= w->interiorRows() || col >= w->interiorCols()) return;
  for (size_t i = 0; text[i] != '\0'; ++i) Emit(*w, row, col, static_cast<uint8_t>(text[i]), attr);
}

void MoveCursor(int row, int col) {
  Window* w = CurrentWindow();
  if (w != nullptr) {
    w->curRow = row;
    w->curCol = col;
  }
  PlaceCursor(row, col);
}

void PutChar(char ch) {
  Window* w = CurrentWindow();
  if (w == nullptr) return;
  int row = w->curRow, col = w->curCol;
  if (row < 0 || col < 0) return;
  Emit(*w, row, col, static_cast<uint8_t>(ch), w->textAttr);
  w->curRow = row;
  w->curCol = col;
  PlaceCursor(row, col < w->interiorCols() ? col : w->interiorCols() - 1);
}

void PrintCentred(const char* text) {
  Window* w = CurrentWindow();
  if (w == nullptr || text == nullptr) return;
  int printable = 0;
  for (size_t i = 0; text[i] != '\0'; ++i)
    if (text[i] != '\b') ++printable;
  int col = (w->interiorCols() - printable) / 2;
  if (col < 0) col = 0;
  int row = w->curRow;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '\b') {
      if (col > 0) --col;
      continue;
    }
    WriteInterior(row, col, static_cast<uint8_t>(text[i]), w->textAttr);
    ++col;
  }
  w->curCol = col;
  PlaceCursor(row, col);
}

}  // namespace kit
