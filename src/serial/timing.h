#pragma once
// Ten count-down timers and two delays, all counted on the BIOS tick
// (about 55 ms). Time-outs are given in hundredths of a second, delays in
// milliseconds or seconds.

#include <array>
#include <cstdint>

namespace plov {

inline constexpr int kTimerSlots = 10;
inline constexpr int32_t kTimerFree = -1;
inline constexpr int32_t kLongestTimer = 65543;    // one hour, 10007h
inline constexpr uint32_t kTicksAt2200 = 1441954;  // 1600A2h
inline constexpr int kTimerExpired = 109;
inline constexpr int kTimerRunning = 110;

// The timer table and the reading it last charged time against.
struct TimerState {
  // All free from the start, so that a slot polled before any TimerStart
  // answers "running" like every other free slot.
  std::array<int32_t, kTimerSlots> remaining{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t lastTicks = 0;
  bool started = false;
};

TimerState& TheTimers();

// Ticks since midnight, or -1 when midnight has passed since the last read.
int32_t ReadTicks();
int TimerStart(int32_t hundredths);
int TimerExpired(int slot);
void TimerRelease(int slot);
void TimersReset();
// Ticks until the first running timer runs out, as charged at the last
// TimerExpired (at least 1); a second's worth (18) when none runs. A wait
// that polls its timers sleeps this long instead of waking every tick.
uint32_t TicksUntilNextTimer();
void DelayMs(int32_t ms);
void DelaySeconds(int16_t seconds);

}  // namespace plov
