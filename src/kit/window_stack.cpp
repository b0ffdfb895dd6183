/*
 * Keeps the stack of open windows and draws them straight into the PC's video buffer. OpenWindow
 * may centre the rectangle, then saves the cells under it, with a margin for a shadow, and the
 * cursor state; it draws the frame and blanks the interior before pushing. CloseWindow pops only
 * the top window and puts its saved cells and cursor back, so windows close in reverse order of
 * opening. Interior writes, cursor placement and scrolling act on the top window; with an empty
 * stack, writes and cursor placement use screen coordinates and scrolling does nothing.
 */
#include "kit/window_stack.h"

#include <array>
#include <memory>

#include "kit/kit.h"
#include "kit/kit_state.h"
#include "pc/pc.h"
#include "pc/scoped_impl.h"

namespace kit {

// The back element is the current window.
struct WindowStack {
  std::vector<std::unique_ptr<Window>> windows;
};

namespace {

std::vector<std::unique_ptr<Window>>& Stack() {
  return pc::Scoped<WindowStack>::Current().windows;
}

pc::VideoBuffer& Video() {
  return pc::ThePc().video;
}

// Frame characters of code page 437: corners, horizontal and vertical sides.
struct FrameChars {
  uint8_t topLeft, top, topRight, side, bottomLeft, bottom, bottomRight;
};

constexpr std::array<FrameChars, 5> kFrames = {{
    {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9},  // single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC},  // double
    {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xC4, 0xBD},  // single across, double down
    {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE},  // double across, single down
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB},  // half blocks
}};

void SaveUnder(Window& w) {
  w.saveTop = w.top < 0 ? 0 : w.top;
  w.saveLeft = w.left < 0 ? 0 : w.left;
  // The saved area reaches one row below and two columns right of the window, where SetShadow
  // draws, clipped at the bottom and right screen edges.
  w.saveBottom = w.bottom + 1 >= pc::kRows ? pc::kRows - 1 : w.bottom + 1;
  w.saveRight = w.right + 2 >= pc::kCols ? pc::kCols - 1 : w.right + 2;
  w.saved.clear();
  // Cells are saved row by row; RestoreUnder reads them back in the same order, so the two loops
  // must stay alike.
  for (int r = w.saveTop; r <= w.saveBottom; ++r)
    for (int c = w.saveLeft; c <= w.saveRight; ++c) w.saved.push_back(Video().Get(r, c));
  const pc::VideoBuffer& v = Video();
  w.savedCursorVisible = v.cursorVisible;
  w.savedCursorRow = v.cursorRow;
  w.savedCursorCol = v.cursorCol;
}

void RestoreUnder(const Window& w) {
  size_t i = 0;
  for (int r = w.saveTop; r <= w.saveBottom; ++r)
    for (int c = w.saveLeft; c <= w.saveRight; ++c) Video().Set(r, c, w.saved[i++]);
  pc::VideoBuffer& v = Video();
  v.cursorVisible = w.savedCursorVisible;
  v.cursorRow = w.savedCursorRow;
  v.cursorCol = w.savedCursorCol;
}

void DrawFrame(const Window& w) {
  if (!w.framed()) return;
  const FrameChars& f = kFrames[static_cast<size_t>(w.frameStyle) % kFrames.size()];
  pc::VideoBuffer& v = Video();
  for (int c = w.left; c <= w.right; ++c) {
    // The corners take the end columns of the top and bottom rows; the side loop below leaves
    // those rows alone.
    uint8_t top = c == w.left ? f.topLeft : c == w.right ? f.topRight : f.top;
    uint8_t bottom = c == w.left ? f.bottomLeft : c == w.right ? f.bottomRight : f.bottom;
    v.Set(w.top, c, {top, w.frameAttr});
    v.Set(w.bottom, c, {bottom, w.frameAttr});
  }
  for (int r = w.top + 1; r < w.bottom; ++r) {
    v.Set(r, w.left, {f.side, w.frameAttr});
    v.Set(r, w.right, {f.side, w.frameAttr});
  }
}

}  // namespace

Window* CurrentWindow() {
  return Stack().empty() ? nullptr : Stack().back().get();
}
int WindowDepth() {
  return static_cast<int>(Stack().size());
}
const Window* WindowAt(int index) {
  if (index < 0 || index >= WindowDepth()) return nullptr;
  return Stack()[static_cast<size_t>(index)].get();
}
void ResetWindows() {
  Stack().clear();
}

void WriteInterior(int row, int col, uint8_t ch, uint8_t attr) {
  Window* w = CurrentWindow();
  if (w == nullptr) {
    Video().Set(row, col, {ch, attr});
    return;
  }
  // Coordinates are interior-relative; cells outside the interior are dropped, so the frame is
  // never overwritten here.
  if (row < 0 || col < 0 || row >= w->interiorRows() || col >= w->interiorCols()) return;
  Video().Set(w->interiorTop() + row, w->interiorLeft() + col, {ch, attr});
}

void PlaceCursor(int row, int col) {
  Window* w = CurrentWindow();
  pc::VideoBuffer& v = Video();
  // No clipping: the cursor may be placed outside the interior.
  v.cursorRow = w == nullptr ? row : w->interiorTop() + row;
  v.cursorCol = w == nullptr ? col : w->interiorLeft() + col;
}

void ScrollInterior() {
  Window* w = CurrentWindow();
  if (w == nullptr) return;
  pc::VideoBuffer& v = Video();
  // Goes top to bottom so each row is read before it is overwritten; the last row is then blanked
  // in the window's text attribute.
  for (int r = w->interiorTop(); r < w->interiorBottom(); ++r)
    for (int c = w->interiorLeft(); c <= w->interiorRight(); ++c) v.Set(r, c, v.Get(r + 1, c));
  for (int c = w->interiorLeft(); c <= w->interiorRight(); ++c)
    v.Set(w->interiorBottom(), c, {' ', w->textAttr});
}

int OpenWindow(int centre, int top, int left, int bottom, int right, int frameStyle,
               uint8_t frameAttr, uint8_t textAttr) {
  if (centre & kCentreHorizontal) {
    // Example: left 10, right 29 on the 80 columns gives newLeft (80 + 10 - 29 - 1) / 2 = 30 and
    // right 49, leaving 30 columns on each side.
    int newLeft = (pc::kCols + left - right - 1) / 2;
    right += newLeft - left;
    left = newLeft;
  }
  if (centre & kCentreVertical) {
    int newTop = (pc::kRows + top - bottom - 1) / 2;
    bottom += newTop - top;
    top = newTop;
  }
  // Checked after centring; a bad rectangle or style returns 1 and opens nothing, success returns
  // 0.
  if (bottom < top || right < left || frameStyle < 0 || frameStyle > 5) return 1;
  auto w = std::make_unique<Window>();
  w->top = top;
  w->left = left;
  w->bottom = bottom;
  w->right = right;
  w->frameStyle = frameStyle;
  w->frameAttr = frameAttr;
  w->textAttr = textAttr;
  SaveUnder(*w);
  DrawFrame(*w);
  for (int r = w->interiorTop(); r <= w->interiorBottom(); ++r)
    for (int c = w->interiorLeft(); c <= w->interiorRight(); ++c)
      Video().Set(r, c, {' ', textAttr});
  Stack().push_back(std::move(w));
  PlaceCursor(0, 0);
  return 0;
}

void SetShadow(bool on, uint8_t attr) {
  Window* w = CurrentWindow();
  if (w == nullptr || !on) return;
  w->shadow = true;
  w->shadowAttr = attr;
  pc::VideoBuffer& v = Video();
  // The shadow changes only attributes: two columns right of the window from its second row down,
  // and the row below shifted two columns right.
  for (int r = w->top + 1; r <= w->bottom; ++r)
    for (int c = w->right + 1; c <= w->right + 2; ++c) v.SetAttr(r, c, attr);
  for (int c = w->left + 2; c <= w->right + 2; ++c) v.SetAttr(w->bottom + 1, c, attr);
}

void SetWindowTitle(const char* text, int position, uint8_t attr) {
  Window* w = CurrentWindow();
  if (w == nullptr || text == nullptr || !w->framed()) return;
  int len = 0;
  while (text[len] != '\0') ++len;
  int width = w->right - w->left + 1;
  int col;
  switch (position) {
    case 2:
      // Example: width 20 from column 10 and a 6-letter title gives column 10 + 7 = 17.
      col = w->left + (width - len) / 2;
      break;  // centred
    case 1:
      col = w->right - 1 - len;
      break;  // right
    default:
      col = w->left + 1;
      break;  // left
  }
  for (int i = 0; i < len; ++i) {
    int c = col + i;
    if (c <= w->left || c >= w->right) continue;  // the corners stay
    Video().Set(w->top, c, {static_cast<uint8_t>(text[i]), attr});
  }
}

void CloseWindow() {
  if (Stack().empty()) return;
  // Only the top window closes, putting back the screen and cursor as they were when it opened.
  RestoreUnder(*Stack().back());
  Stack().pop_back();
}

void HideCursor() {
  Video().cursorVisible = false;
}
void ShowCursor() {
  Video().cursorVisible = true;
}

}  // namespace kit

template class pc::Scoped<kit::WindowStack>;
