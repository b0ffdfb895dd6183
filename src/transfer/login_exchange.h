#pragma once
// The login exchange: the login line goes out once a second until the
// receiving system answers "Login OK #". Its CRC text becomes the transfer
// key of the blocks.

#include <cstdint>

namespace plov {

inline constexpr int32_t kLoginReplyTimeout = 100;  // hundredths per pass
inline constexpr int kLoginNaksAccepted = 4;        // the fourth NAK counts as verified

// Sends loginString (with a blank, its CRC text and LF) until the receiver
// verifies it; the CRC text goes into key (kKeyBufferSize bytes). Returns 1
// when verified, 0 otherwise (silence for `attempts` passes, NO CARRIER, an
// abort, a failed wait, or a login string too long for the line). After
// repeated silent passes on a changed rate the port goes back to
// requestedRate once.
int LoginExchange(const char* loginString, char* key, int attempts, int32_t currentRate,
                  int32_t requestedRate);

}  // namespace plov
