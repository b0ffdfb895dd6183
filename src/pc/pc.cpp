#include "pc/pc.h"

#include "pc/scoped_impl.h"

namespace pc {

namespace {
// Milliseconds for a number of ticks (65536 / 1193180 s each), rounded up so
// that the count has moved on by then.
int TicksToMs(uint32_t ticks) {
  uint64_t ms = (uint64_t{ticks} * 65536000 + 1193179) / 1193180;
  return static_cast<int>(ms > 3600000 ? 3600000 : ms);
}
}  // namespace

Pc::Pc() = default;

TickReading Pc::ReadTime() {
  if (clock == nullptr) return {};
  return clock->Read();
}

void Pc::Idle(uint32_t ticks) {
  if (platform != nullptr) platform->Pump(*this, TicksToMs(ticks == 0 ? 1 : ticks));
}

void Pc::Poll() {
  if (platform != nullptr) platform->Pump(*this, 0);
}

void Pc::Beep() {
  if (platform != nullptr) platform->Beep();
}

bool Pc::KeyWaiting() {
  if (!keyboard.Waiting()) Poll();
  return keyboard.Waiting();
}

uint16_t Pc::ReadKey() {
  // Without a platform no key can ever come: answer 0 instead of hanging.
  while (!KeyWaiting()) {
    if (platform == nullptr) return 0;
    Idle(kInputWaitTicks);
  }
  return keyboard.Pop();
}

Vector Pc::GetVector(uint8_t number) const {
  return vectors_[number];
}

void Pc::SetVector(uint8_t number, Vector handler) {
  std::lock_guard<std::recursive_mutex> lock(interruptLock_);
  vectors_[number] = handler;
}

template class Scoped<Pc>;

Pc& ThePc() {
  return Scoped<Pc>::Current();
}

}  // namespace pc
