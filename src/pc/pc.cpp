#include "pc/pc.h"

namespace pc {

namespace {
// The tick period rounded up: a sleep of one tick at the most.
constexpr int kTickMs = 55;

Pc& DefaultPc() {
  static Pc instance;
  return instance;
}

Pc* current = nullptr;
}  // namespace

Pc::Pc() = default;

TickReading Pc::ReadTime() {
  if (clock == nullptr) return {};
  return clock->Read();
}

void Pc::Idle() {
  if (platform != nullptr) platform->Pump(*this, kTickMs);
}

void Pc::Poll() {
  if (platform != nullptr) platform->Pump(*this, 0);
}

bool Pc::KeyWaiting() {
  if (!keyboard.Waiting()) Poll();
  return keyboard.Waiting();
}

uint16_t Pc::ReadKey() {
  // Without a platform no key can ever come: answer 0 instead of hanging.
  while (!KeyWaiting()) {
    if (platform == nullptr) return 0;
    Idle();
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

Pc& ThePc() {
  return current != nullptr ? *current : DefaultPc();
}

ScopedPc::ScopedPc(Pc& pc) : previous_(current) {
  current = &pc;
}

ScopedPc::~ScopedPc() {
  current = previous_;
}

}  // namespace pc
