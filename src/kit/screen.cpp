// Start and stop of the kit, whole-screen save and restore, and area fills.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "kit/kit.h"
#include "kit/window_stack.h"
#include "pc/pc.h"

namespace kit {

namespace {

struct SavedScreen {
  pc::VideoBuffer::Screen cells;
  int cursorRow, cursorCol;
  bool cursorVisible;
  uint16_t cursorShape;
};

std::map<int, std::unique_ptr<SavedScreen>> savedScreens;
int nextHandle = 1;
bool started = false;

}  // namespace

void TcxlInit() {
  if (started) return;
  pc::Pc& machine = pc::ThePc();
  const char* reason = "no display";
  if (machine.platform == nullptr || !machine.platform->Start(&reason)) {
    std::fprintf(stderr, "plovcard: cannot start the screen: %s\n", reason);
    std::exit(255);
  }
  started = true;
  ResetWindows();
}

void TcxlExit() {
  if (!started) return;
  started = false;
  pc::Pc& machine = pc::ThePc();
  if (machine.platform != nullptr) machine.platform->Stop();
}

int SaveScreen() {
  const pc::VideoBuffer& v = pc::ThePc().video;
  auto saved = std::make_unique<SavedScreen>(
      SavedScreen{v.cells(), v.cursorRow, v.cursorCol, v.cursorVisible, v.cursorShape});
  int handle = nextHandle++;
  savedScreens[handle] = std::move(saved);
  return handle;
}

void RestoreScreen(int handle) {
  auto it = savedScreens.find(handle);
  if (it == savedScreens.end()) return;
  pc::VideoBuffer& v = pc::ThePc().video;
  v.cells() = it->second->cells;
  v.cursorRow = it->second->cursorRow;
  v.cursorCol = it->second->cursorCol;
  v.cursorVisible = it->second->cursorVisible;
  v.cursorShape = it->second->cursorShape;
  savedScreens.erase(it);
}

void SetScreenLines(int lines) {
  // The virtual display always has 25 lines; the terminal shows exactly
  // those whatever its own size beyond 80 x 25.
  (void)lines;
}

void FillArea(int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  pc::VideoBuffer& v = pc::ThePc().video;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) v.Set(r, c, {ch, attr});
}

}  // namespace kit
