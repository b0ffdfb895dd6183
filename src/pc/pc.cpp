/*
 * Carries out the virtual PC's BIOS and DOS calls on the attached clock and platform. Idle and
 * Poll pump the platform and then run the handlers of interrupts raised since the last pump.
 * RaiseInterrupt may come from any thread, but handlers run only on the thread calling Idle or
 * Poll. The raised set is one bit per vector in four 64-bit atomic words, which SetVector clears
 * for its vector.
 */
#include "pc/pc.h"

#include "pc/scoped_impl.h"

namespace pc {

namespace {
// Milliseconds for a number of ticks (65536 / 1193180 s each), rounded up so
// that the count has moved on by then.
int TicksToMs(uint32_t ticks) {
  // Rounds up: for one tick, 65536000 / 1193180 is about 54.9, which gives 55 ms. The result is
  // capped at one hour so it fits in int.
  uint64_t ms = (uint64_t{ticks} * 65536000 + 1193179) / 1193180;
  return static_cast<int>(ms > 3600000 ? 3600000 : ms);
}
}  // namespace

Pc::Pc() = default;

TickReading Pc::ReadTime() {
  if (clock == nullptr) return {};
  return clock->Read();
}

DosDate Pc::GetDate() {
  const Date date = clock != nullptr ? clock->ReadDate() : Date{};
  return DosDate{date.year, date.month, date.day, DayOfWeek(date)};
}

void Pc::Idle(uint32_t ticks) {
  if (platform != nullptr)
    platform->Pump(*this,
                   ticks == kUntilInput ? Platform::kNoTimeout : TicksToMs(ticks == 0 ? 1 : ticks));
  RunRaisedInterrupts();
}

void Pc::Poll() {
  if (platform != nullptr) platform->Pump(*this, 0);
  RunRaisedInterrupts();
}

void Pc::RaiseInterrupt(uint8_t number) {
  // Vector 23h sets bit 35 of word 0, and vector 70h sets bit 48 of word 1.
  raised_[number / 64].fetch_or(uint64_t{1} << (number % 64), std::memory_order_release);
}

void Pc::RunRaisedInterrupts() {
  for (size_t word = 0; word < raised_.size(); ++word) {
    // Taking and clearing the word in one step keeps a raise that arrives while a handler runs for
    // the next call instead of losing it.
    uint64_t bits = raised_[word].exchange(0, std::memory_order_acquire);
    for (unsigned bit = 0; bits != 0; ++bit, bits >>= 1) {
      if ((bits & 1) == 0) continue;
      Vector handler = GetVector(static_cast<uint8_t>(word * 64 + bit));
      if (handler == nullptr) continue;
      // Each handler runs with interrupts off, as a hardware interrupt would.
      InterruptsOff off(*this);
      handler();
    }
  }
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
    Idle(kUntilInput);
  }
  return keyboard.Pop();
}

Vector Pc::GetVector(uint8_t number) const {
  return vectors_[number].load(std::memory_order_acquire);
}

void Pc::SetVector(uint8_t number, Vector handler) {
  std::lock_guard<std::recursive_mutex> lock(interruptLock_);
  vectors_[number].store(handler, std::memory_order_release);
  // Drops a pending raise, so the new handler is not called for an interrupt meant for the old
  // one.
  raised_[number / 64].fetch_and(~(uint64_t{1} << (number % 64)), std::memory_order_acq_rel);
}

template class Scoped<Pc>;

Pc& ThePc() {
  return Scoped<Pc>::Current();
}

}  // namespace pc
