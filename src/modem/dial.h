#pragma once
// Placing and ending a call with Hayes commands: DialModem sets the modem
// up, dials and follows the CONNECT speed; HangUp drops DTR and, when that
// does not free the line, uses the escape sequence and ATH.

#include <cstdint>

namespace plov {

inline constexpr int kDialLineBuffer = 80;
inline constexpr int kDialCommandBuffer = 256;
inline constexpr int kHangUpAttempts = 5;
inline constexpr int kAthTries = 3;

// The attempt that got CONNECT (1 or more), 0 when every attempt failed or
// the port did not open, 124 when aborted. rate follows the CONNECT speed.
int DialModem(const char* number, const char* digit, int32_t& rate, int attempts, int32_t timeout,
              int pulse);
// Positive when the line is free, 0 when the phone was not hung up. The
// port stays open.
int HangUp(const char* escape);

}  // namespace plov
