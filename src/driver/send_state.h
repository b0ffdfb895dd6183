#pragma once
// One transmission attempt of the delivery loop: the outside-line prompt,
// the status window and the transfer session.

#include <cstdint>

#include "driver/run_state.h"

namespace plov {

// What the card asks of the transfer session: two dials of 45 seconds each,
// the search from COM1 at 2400 bps over all four ports (leaving out one that
// shares the mouse's interrupt), tone dialling, the PLOV protocol in blocks
// of 2048 bytes.
inline constexpr int16_t kDialAttempts = 2;
inline constexpr int16_t kConnectTimeout = 45;  // seconds
inline constexpr int16_t kFirstPort = 1;
inline constexpr int32_t kBaudRate = 2400;
inline constexpr int16_t kBlockSize = 2048;
inline constexpr int16_t kOptionBits = 0;

// Returns the transfer's result: 0 when the registration was delivered.
int TransmitCard(RunState& run);

}  // namespace plov
