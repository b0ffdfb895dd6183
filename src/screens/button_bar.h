#pragma once
// The dialog pattern every choice dialog follows: a centred window with a
// shadow, its text lines, and a one-line bar of single-word choices.

#include <cstdint>
#include <vector>

#include "kit/kit.h"

namespace plov {

struct DialogLine {
  int row, col;
  uint8_t attr;
  const char* text;
};

struct ButtonItem {
  int col;
  const char* label;
  char hotKey;
  int tag;
  kit::Hook leaveHook = nullptr;
};

struct ButtonBarDialog {
  int top, left, bottom, right;  // as placed on the screen (already centred)
  const char* title = nullptr;   // in the top frame line, centred
  uint8_t titleAttr = 0x1E;
  bool moveMouse = false;
  std::vector<DialogLine> lines;
  int stripRow, stripLeft, stripRight;  // screen coordinates
  uint8_t stripFrameAttr = 0x1B;
  uint8_t stripTextAttr = 0x1E;
  std::vector<ButtonItem> items;
};

// Shows the dialog and returns the tag of the chosen item, 0 for Escape.
int ButtonBar(const ButtonBarDialog& dialog);

}  // namespace plov
