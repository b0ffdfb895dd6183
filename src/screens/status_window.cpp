#include "screens/status_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/kit.h"

namespace plov {

namespace {
bool statusWindowOpen = false;
// How many characters the line shown last had: the next line first blanks
// that many. Lines longer than the 65 characters the kept copy holds are
// remembered by their length, so their continuation is wiped too.
int lastStatusLength = 0;
}  // namespace

void OpenStatusWindow(const char* title, const char* label) {
  kit::OpenWindow(kit::kCentreHorizontal | kit::kCentreVertical, 5, 5, 10, 60, 0, 0x1B, 0x1B);
  kit::SetWindowTitle(title, 2, 0x1B);
  kit::SetShadow(true, 7);
  kit::PrintAt(1, 10 - static_cast<int>(std::strlen(label)), 0x1E, label);
  kit::PrintAt(3, 16, 0x1B, "Press <ESCAPE> to abort.");
  kit::HideCursor();
  statusWindowOpen = true;
}

void ShowStatus(const char* format, ...) {
  char line[kStatusLineMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (!statusWindowOpen) return;
  kit::MoveCursor(1, 10);
  for (int i = 0; i < lastStatusLength; ++i) kit::PutChar(' ');
  kit::PrintAt(1, 10, 0x1B, line);
  lastStatusLength = static_cast<int>(std::strlen(line));
}

void CloseStatusWindow() {
  kit::ShowCursor();
  kit::CloseWindow();
  statusWindowOpen = false;
}

}  // namespace plov
