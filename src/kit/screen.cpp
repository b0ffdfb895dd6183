// Start and stop of the kit, whole-screen save and restore, and area fills.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "kit/kit.h"
#include "kit/kit_state.h"
#include "kit/window_stack.h"
#include "pc/pc.h"
#include "pc/scoped_impl.h"

namespace kit {

namespace {

struct SavedScreen {
  pc::VideoBuffer::Screen cells;
  int cursorRow, cursorCol;
  bool cursorVisible;
  uint16_t cursorShape;
};

}  // namespace

// Whether the kit has started the screen, and the whole-screen saves.
struct ScreenState {
  std::map<int, std::unique_ptr<SavedScreen>> savedScreens;
  int nextHandle = 1;
  bool started = false;
};

namespace {
ScreenState& Screens() {
  return pc::Scoped<ScreenState>::Current();
}
}  // namespace

int TcxlInit() {
  if (Screens().started) return 0;
  pc::Pc& machine = pc::ThePc();
  const char* reason = "no display";
  if (machine.platform == nullptr || !machine.platform->Start(&reason)) {
    std::fprintf(stderr, "plovcard: cannot start the screen: %s\n", reason);
    return -1;
  }
  Screens().started = true;
  ResetWindows();
  return 0;
}

void TcxlExit() {
  if (!Screens().started) return;
  Screens().started = false;
  pc::Pc& machine = pc::ThePc();
  if (machine.platform != nullptr) machine.platform->Stop();
}

int SaveScreen() {
  const pc::VideoBuffer& v = pc::ThePc().video;
  auto saved = std::make_unique<SavedScreen>(
      SavedScreen{v.cells(), v.cursorRow, v.cursorCol, v.cursorVisible, v.cursorShape});
  int handle = Screens().nextHandle++;
  Screens().savedScreens[handle] = std::move(saved);
  return handle;
}

void RestoreScreen(int handle) {
  auto it = Screens().savedScreens.find(handle);
  if (it == Screens().savedScreens.end()) return;
  pc::VideoBuffer& v = pc::ThePc().video;
  v.cells() = it->second->cells;
  v.cursorRow = it->second->cursorRow;
  v.cursorCol = it->second->cursorCol;
  v.cursorVisible = it->second->cursorVisible;
  v.cursorShape = it->second->cursorShape;
  Screens().savedScreens.erase(it);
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

template class pc::Scoped<kit::ScreenState>;
