#pragma once
// Waiting for modem replies: ttrap waits until the received text ends with
// one of up to ten strings, a time-out passes or the user aborts. Around it:
// SendString, SendAndAwait (repeat a command until its reply comes) and
// ReadUntil (collect the rest of a line). Every wait reads one received
// character per pass and sleeps in the PC's idle when nothing came.

#include <cstdint>

namespace plov {

inline constexpr int kMatchSlots = 10;
inline constexpr int kMatchSlotSize = 15;  // a string of at most 14 characters
inline constexpr int kReceiveWindow = 128;
inline constexpr int32_t kHeartbeat = 100;  // hundredths between keyboard polls

// Time-out in hundredths of a second (0: none), then 1 to 10 match strings
// ended by nullptr. Returns the position of the string received (0-9), -1
// for no string or one longer than 14 characters, 124 when aborted, 126 on
// time-out or when no timer was free.
int ttrap(int32_t timeout, ...) __attribute__((sentinel));

// Queues text for sending; the number of characters queued.
int SendString(const char* text);
// 1 when reply came within one of tries sends of command, 124 when aborted,
// 0 otherwise.
int SendAndAwait(const char* command, const char* reply, int32_t timeout, int tries);
// Reads until terminator into buffer (capacity length; on return length is
// the number of characters taken). 0 terminator seen, 126 time-out (or no
// timer, or capacity not positive), 124 aborted.
int ReadUntil(char* buffer, int16_t& length, char terminator, int32_t timeout, int echo);

// Gives back the match slots that the first ttrap allocated.
void ReleaseMatchSlots();
// The process-wide match slots live in one MatchState (see pc/scoped.h).
struct MatchState;
bool MatchSlotsHeld();

}  // namespace plov
