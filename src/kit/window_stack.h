#pragma once
// The kit's window stack. Each window remembers the screen cells it covers
// (its shadow included) so that closing it puts them back exactly.

#include <cstdint>
#include <vector>

#include "pc/video.h"

namespace kit {

struct Window {
  int top = 0, left = 0, bottom = 0, right = 0;  // outer corners, frame included
  int frameStyle = 0;
  uint8_t frameAttr = 0x07;
  uint8_t textAttr = 0x07;
  bool shadow = false;
  uint8_t shadowAttr = 0x07;
  int curRow = 0, curCol = 0;  // output cursor, interior coordinates

  // Saved cells: rows top .. bottom + 1, columns left .. right + 2 (the
  // largest area the window and its shadow can touch), clipped to the screen.
  int saveTop = 0, saveLeft = 0, saveBottom = -1, saveRight = -1;
  std::vector<pc::Cell> saved;
  bool savedCursorVisible = true;
  int savedCursorRow = 0, savedCursorCol = 0;

  bool framed() const { return frameStyle != 5; }
  int interiorTop() const { return framed() ? top + 1 : top; }
  int interiorLeft() const { return framed() ? left + 1 : left; }
  int interiorBottom() const { return framed() ? bottom - 1 : bottom; }
  int interiorRight() const { return framed() ? right - 1 : right; }
  int interiorRows() const { return interiorBottom() - interiorTop() + 1; }
  int interiorCols() const { return interiorRight() - interiorLeft() + 1; }
};

// The window opened last, or null when none is open.
Window* CurrentWindow();
int WindowDepth();
// The window at index (0: the one opened first), or null.
const Window* WindowAt(int index);

// Writes one cell at interior coordinates of the current window; cells
// outside the interior are left alone (no wrapping).
void WriteInterior(int row, int col, uint8_t ch, uint8_t attr);

// Puts the hardware cursor at interior coordinates of the current window.
void PlaceCursor(int row, int col);

// Scrolls the current window's interior up by one line, blanking the last.
void ScrollInterior();

// Forgets every window without touching the screen (for a fresh start).
void ResetWindows();

}  // namespace kit
