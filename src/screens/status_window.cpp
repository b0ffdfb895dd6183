#include "screens/status_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/kit.h"
#include "pc/scoped_impl.h"

namespace plov {

struct StatusWindowState {
  bool open = false;
  // How many characters the line shown last had: the next line first blanks
  // that many. Lines longer than the 65 characters the kept copy holds are
  // remembered by their length, so their continuation is wiped too.
  int lastLength = 0;
};

namespace {
StatusWindowState& TheStatusWindow() {
  return pc::Scoped<StatusWindowState>::Current();
}
}  // namespace

void OpenStatusWindow(const char* title, const char* label) {
  kit::OpenWindow(kit::kCentreHorizontal | kit::kCentreVertical, 5, 5, 10, 60, 0, 0x1B, 0x1B);
  kit::SetWindowTitle(title, 2, 0x1B);
  kit::SetShadow(true, 7);
  kit::PrintAt(1, 10 - static_cast<int>(std::strlen(label)), 0x1E, label);
  kit::PrintAt(3, 16, 0x1B, "Press <ESCAPE> to abort.");
  kit::HideCursor();
  TheStatusWindow().open = true;
}

void ShowStatus(const char* format, ...) {
  char line[kStatusLineMax + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  StatusWindowState& window = TheStatusWindow();
  if (!window.open) return;
  kit::MoveCursor(1, 10);
  for (int i = 0; i < window.lastLength; ++i) kit::PutChar(' ');
  kit::PrintAt(1, 10, 0x1B, line);
  window.lastLength = static_cast<int>(std::strlen(line));
}

void CloseStatusWindow() {
  kit::ShowCursor();
  kit::CloseWindow();
  TheStatusWindow().open = false;
}

}  // namespace plov

template class pc::Scoped<plov::StatusWindowState>;
