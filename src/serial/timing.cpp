#include "serial/timing.h"

#include "pc/pc.h"
#include "pc/scoped_impl.h"

namespace plov {

namespace {

// A reading that is never -1: a midnight report is answered by reading again.
uint32_t ReadTicksValid() {
  int32_t now = ReadTicks();
  if (now < 0) now = ReadTicks();
  return now < 0 ? 0u : static_cast<uint32_t>(now);
}

// Ticks since the previous call, as the timers are charged.
int32_t ElapsedTicks() {
  TimerState& t = TheTimers();
  int32_t now = ReadTicks();
  int32_t elapsed;
  if (now >= 0 && static_cast<uint32_t>(now) >= t.lastTicks) {
    elapsed = now - static_cast<int32_t>(t.lastTicks);
  } else if (now >= 0 && t.lastTicks < kTicksAt2200) {
    // The clock was set back: the timers gain that time.
    elapsed = now - static_cast<int32_t>(t.lastTicks);
  } else {
    now = ReadTicks();
    if (now < 0) now = 0;
    elapsed = now + static_cast<int32_t>(pc::kTicksPerDay) - static_cast<int32_t>(t.lastTicks);
  }
  t.lastTicks = static_cast<uint32_t>(now);
  return elapsed;
}

}  // namespace

TimerState& TheTimers() {
  return pc::Scoped<TimerState>::Current();
}

int32_t ReadTicks() {
  pc::TickReading r = pc::ThePc().ReadTime();
  if (r.midnight) return -1;
  return static_cast<int32_t>(r.ticks);
}

int TimerStart(int32_t hundredths) {
  TimerState& t = TheTimers();
  if (!t.started) {
    t.remaining.fill(kTimerFree);
    t.lastTicks = ReadTicksValid();
    t.started = true;
  }
  for (int slot = 0; slot < kTimerSlots; ++slot) {
    if (t.remaining[slot] != kTimerFree) continue;
    int32_t ticks = static_cast<int32_t>(static_cast<int64_t>(hundredths) * 10 / 55);
    if (ticks > kLongestTimer) ticks = kLongestTimer;
    // A negative time-out runs out at once; it must never look like the
    // free mark -1.
    if (ticks < 0) ticks = 0;
    t.remaining[slot] = ticks;
    return slot;
  }
  return -1;
}

int TimerExpired(int slot) {
  TimerState& t = TheTimers();
  int32_t elapsed = ElapsedTicks();
  for (int32_t& left : t.remaining) {
    if (left == kTimerFree) continue;
    left = elapsed < left ? left - elapsed : 0;
  }
  if (slot < 0 || slot >= kTimerSlots || t.remaining[slot] != 0) return kTimerRunning;
  t.remaining[slot] = kTimerFree;
  return kTimerExpired;
}

void TimerRelease(int slot) {
  if (slot < 0 || slot >= kTimerSlots) return;
  TheTimers().remaining[slot] = kTimerFree;
}

void TimersReset() {
  TimerState& t = TheTimers();
  t.remaining.fill(kTimerFree);
  t.started = false;
}

uint32_t TicksUntilNextTimer() {
  int32_t first = 18;
  for (int32_t left : TheTimers().remaining)
    if (left != kTimerFree && left < first) first = left;
  return first < 1 ? 1u : static_cast<uint32_t>(first);
}

void DelayMs(int32_t ms) {
  pc::Pc& machine = pc::ThePc();
  uint32_t ticks = static_cast<uint32_t>(ms < 0 ? 0 : ms) / 55;
  if (ticks == 0) return;
  uint32_t start = ReadTicksValid();
  // Waiting is a sleep until the wait is due (or something wakes the PC),
  // never a spin.
  if (start + ticks < pc::kTicksPerDay) {
    for (;;) {
      int32_t now = ReadTicks();
      if (now >= 0 && static_cast<uint32_t>(now) >= start + ticks) return;
      if (now < 0) break;  // midnight came early (the clock jumped): the wait is over
      machine.Idle(start + ticks - static_cast<uint32_t>(now));
    }
    return;
  }
  uint32_t end = start + ticks - pc::kTicksPerDay;
  for (;;) {
    int32_t now = ReadTicks();
    if (now < 0 || static_cast<uint32_t>(now) < start) break;
    machine.Idle(pc::kTicksPerDay - static_cast<uint32_t>(now));
  }
  for (;;) {
    int32_t now = ReadTicks();
    if (now >= 0 && static_cast<uint32_t>(now) >= end) return;
    machine.Idle(now >= 0 ? end - static_cast<uint32_t>(now) : 1);
  }
}

void DelaySeconds(int16_t seconds) {
  // In 32 bits: a 16-bit product would turn 33 s and more into no wait.
  DelayMs(int32_t{seconds} * 1000);
}

}  // namespace plov

template class pc::Scoped<plov::TimerState>;
