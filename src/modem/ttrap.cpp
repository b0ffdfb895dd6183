/*
 * ttrap copies its match strings into process-wide slots, records their last characters in a
 * bitset and loops, putting each received character into a sliding window and comparing the
 * window's tail only when that character ends some string. The slots come from
 * pc::Scoped<MatchState> on the first wait and last until ReleaseMatchSlots. WaitTimers hands back
 * both timers on every return. ReadUntil instead drains every waiting character in each pass into
 * the caller's buffer. Both loops check abortPending first and idle the PC until the next timer
 * only when no character came.
 */
#include "modem/ttrap.h"

#include <array>
#include <bitset>
#include <cstdarg>
#include <cstring>
#include <memory>

#include "pc/pc.h"
#include "pc/scoped_impl.h"
#include "serial/comm.h"
#include "serial/timing.h"
#include "transfer/result_codes.h"
#include "transfer/session_flags.h"
#include "transfer/status.h"

namespace plov {

namespace {

// text holds up to 14 characters plus the terminator; last caches each string's final character
// for a quick reject.
struct MatchSlots {
  std::array<std::array<char, kMatchSlotSize>, kMatchSlots> text{};
  std::array<int, kMatchSlots> length{};
  std::array<unsigned char, kMatchSlots> last{};
};

}  // namespace

// The match slots, kept from the first wait to the end of the session.
struct MatchState {
  // Null until the first ttrap allocates it.
  std::unique_ptr<MatchSlots> slots;
};

namespace {

// Returns a reference so callers can allocate or reset the held slots in place.
std::unique_ptr<MatchSlots>& Slots() {
  return pc::Scoped<MatchState>::Current().slots;
}

// The two timers of a wait, released on every way out.
class WaitTimers {
 public:
  ~WaitTimers() {
    TimerRelease(overall);
    TimerRelease(heartbeat);
  }
  // A value of -1 means no timer was started; an expired overall timer is also set back to -1.
  int overall = -1;
  int heartbeat = -1;
};

}  // namespace

int ttrap(int32_t timeout, ...) {
  auto window = std::make_unique<std::array<char, kReceiveWindow>>();
  if (!Slots()) Slots() = std::make_unique<MatchSlots>();
  MatchSlots& m = *Slots();
  // The slots are wiped on each call, so strings from an earlier wait cannot match.
  m = MatchSlots{};

  std::bitset<256> lastChars;
  int count = 0;
  va_list args;
  va_start(args, timeout);
  // Reading stops at the null or after ten strings; any arguments beyond ten are never read.
  while (count < kMatchSlots) {
    const char* s = va_arg(args, const char*);
    if (s == nullptr) break;
    size_t length = std::strlen(s);
    if (length >= static_cast<size_t>(kMatchSlotSize)) {
      va_end(args);
      ReportStatus(kLevelTrace, kMsgNone,
                   "Error - attempt to copy %d bytes into %d bytes of space.",
                   static_cast<int>(length), kMatchSlotSize);
      ReportStatus(kLevelTrace, kMsgNone, "        the string was >%s<", s);
      ReportStatus(kLevelTrace, kMsgNone, "internal ttrap() error!");
      return kWaitBadArguments;
    }
    std::memcpy(m.text[count].data(), s, length + 1);
    m.length[count] = static_cast<int>(length);
    // An empty string gets length 0 and is skipped when matching, so it never matches.
    m.last[count] = length > 0 ? static_cast<unsigned char>(s[length - 1]) : 0;
    if (length > 0) lastChars.set(m.last[count]);
    ++count;
  }
  va_end(args);
  if (count == 0) return kWaitBadArguments;

  WaitTimers timers;
  if (timeout != 0) {
    timers.overall = TimerStart(timeout);
    // When no timer is free, the result reads as a time-out.
    if (timers.overall < 0) return kWaitTimedOut;
  }
  bool codeMode = StatusCodeMode();
  if (codeMode) {
    ReportStatus(kLevelMain, kMsgNone);
    timers.heartbeat = TimerStart(kHeartbeat);
    if (timers.heartbeat < 0) return kWaitTimedOut;
  }

  char* w = window->data();
  int filled = 0;
  pc::Pc& machine = pc::ThePc();
  for (;;) {
    if (TheSessionFlags().abortPending) return kWaitAborted;
    bool took = false;
    if (CommRxCount() != 0) {
      took = true;
      auto c = static_cast<unsigned char>(CommReadChar());
      w[filled++] = static_cast<char>(c);
      w[filled] = '\0';
      // Only characters that end some string trigger comparisons: waiting for "OK" and "NO
      // CARRIER" tests just 'K' and 'R'. When two strings match on the same character, the lower
      // index wins.
      if (lastChars.test(c)) {
        for (int i = 0; i < count; ++i) {
          int length = m.length[i];
          if (length == 0 || m.last[i] != c || length > filled) continue;
          if (std::memcmp(w + filled - length, m.text[i].data(), static_cast<size_t>(length)) == 0)
            return i;
        }
      }
      // Keep the most recent characters: enough for the longest string.
      if (kReceiveWindow - filled < kMatchSlotSize) {
        std::memmove(w, w + filled - kMatchSlotSize, kMatchSlotSize);
        filled = kMatchSlotSize;
        w[filled] = '\0';
      }
    }
    if (timers.overall >= 0 && TimerExpired(timers.overall) == kTimerExpired) {
      timers.overall = -1;
      return kWaitTimedOut;
    }
    if (codeMode && TimerExpired(timers.heartbeat) == kTimerExpired) {
      ReportStatus(kLevelMain, kMsgNone);
      timers.heartbeat = TimerStart(kHeartbeat);
    }
    // Idling only when nothing came lets a burst be read without sleeps between characters.
    if (!took) machine.Idle(TicksUntilNextTimer());
  }
}

int SendString(const char* text) {
  return CommWriteString(reinterpret_cast<const uint8_t*>(text),
                         static_cast<int>(std::strlen(text)));
}

// When tries is 0 or less, nothing is sent and the result is 0.
int SendAndAwait(const char* command, const char* reply, int32_t timeout, int tries) {
  for (int i = 0; i < tries; ++i) {
    SendString(command);
    int r = ttrap(timeout, reply, static_cast<const char*>(nullptr));
    if (r == 0) return 1;
    if (r == kWaitAborted) return kWaitAborted;
  }
  return 0;
}

int ReadUntil(char* buffer, int16_t& length, char terminator, int32_t timeout, int echo) {
  int capacity = length;
  if (capacity <= 0) return kWaitTimedOut;
  WaitTimers timers;
  if (timeout != 0) {
    timers.overall = TimerStart(timeout);
    if (timers.overall < 0) return kWaitTimedOut;
  }
  timers.heartbeat = TimerStart(kHeartbeat);
  if (timers.heartbeat < 0) return kWaitTimedOut;

  int pos = 0;
  long taken = 0;
  // On time-out the buffer is terminated and length is set to the characters it holds.
  auto timedOut = [&] {
    if (timers.overall < 0 || TimerExpired(timers.overall) != kTimerExpired) return false;
    timers.overall = -1;
    buffer[pos] = '\0';
    length = static_cast<int16_t>(pos);
    return true;
  };
  pc::Pc& machine = pc::ThePc();
  for (;;) {
    if (TheSessionFlags().abortPending) return kWaitAborted;
    if (timedOut()) return kWaitTimedOut;
    bool took = false;
    while (CommRxCount() != 0) {
      took = true;
      auto c = static_cast<char>(CommReadChar());
      buffer[pos] = c;
      if (echo) CommWriteChar(static_cast<uint8_t>(c));
      // The terminator is counted in length but replaced by '\0': "OK\r\n" read up to '\n' leaves
      // "OK\r" with length 4.
      if (c == terminator) {
        buffer[pos] = '\0';
        length = static_cast<int16_t>(pos + 1);
        return 0;
      }
      // When full, the oldest character is dropped, so the buffer keeps the last capacity - 1
      // characters (24 of 25) and leaves room for the terminator.
      if (pos == capacity - 1) {
        std::memmove(buffer, buffer + 1, static_cast<size_t>(capacity - 1));
      } else {
        ++pos;
      }
      // Checks the time-out at the 1st, 129th, ... character, so a steady stream cannot keep the
      // loop going past it.
      if (++taken % 128 == 1 && timedOut()) return kWaitTimedOut;
    }
    if (TimerExpired(timers.heartbeat) == kTimerExpired) {
      ReportStatus(kLevelMain, kMsgNone);
      timers.heartbeat = TimerStart(kHeartbeat);
    }
    if (!took) machine.Idle(TicksUntilNextTimer());
  }
}

// The next ttrap allocates fresh slots.
void ReleaseMatchSlots() {
  Slots().reset();
}

bool MatchSlotsHeld() {
  return Slots() != nullptr;
}

}  // namespace plov

// Instantiates the Scoped template for MatchState in this file.
template class pc::Scoped<plov::MatchState>;
