// The kit's key queue: keys pushed back by the program come first, then the
// BIOS keyboard. Waiting for a key sleeps through the PC's idle.

#include <deque>

#include "kit/kit.h"
#include "kit/kit_state.h"
#include "pc/mouse.h"
#include "pc/pc.h"
#include "pc/scoped_impl.h"

namespace kit {

namespace {
// Pushed keys are few (a pick list pushes one or two); the bound only keeps
// a runaway caller from growing it without end.
constexpr size_t kPushedLimit = 64;
}  // namespace

// Keys pushed back by the program, next first.
struct KeyQueue {
  std::deque<uint16_t> pushed;
};

namespace {
std::deque<uint16_t>& Pushed() {
  return pc::Scoped<KeyQueue>::Current().pushed;
}
}  // namespace

void FlushKeys() {
  Pushed().clear();
  pc::Pc& machine = pc::ThePc();
  machine.Poll();  // take in what the terminal already holds, then drop it
  if (machine.platform != nullptr) machine.platform->FlushInput();
  machine.keyboard.Flush();
}

void PushKey(uint16_t code) {
  if (Pushed().size() >= kPushedLimit) Pushed().pop_back();
  Pushed().push_front(code);
}

bool KeyReady() {
  return !Pushed().empty() || pc::ThePc().KeyWaiting();
}

uint16_t NextKey() {
  if (!Pushed().empty()) {
    uint16_t code = Pushed().front();
    Pushed().pop_front();
    return code;
  }
  return pc::ThePc().ReadKey();
}

void MoveMouse(int row, int col) {
  // On the Linux host the pointer is the terminal's own and no PC mouse
  // driver is attached; where one is, it is told where to put the pointer.
  pc::MouseDriver* mouse = pc::ThePc().mouse;
  if (mouse != nullptr && mouse->Present()) mouse->SetPosition(col * 8, row * 8);
}

}  // namespace kit

template class pc::Scoped<kit::KeyQueue>;
