#pragma once
// The PLOV block protocol, sending side: the card data file in chunks, each
// encoded into one block that waits for the receiver's ACK (NAK: send it
// again). A block with fewer data bytes than a full chunk ends the file,
// an empty one when the file fills its last chunk exactly.

#include <cstdint>

namespace plov {

inline constexpr uint8_t kCtrlZ = 0x1A;
inline constexpr int32_t kPartialWriteDelayMs = 250;

// Seconds to wait for the answer to one block: blockSize / (rate / 10) + 4,
// or 0 when blockSize is 0 or the rate is below 10.
int16_t BlockTimeout(int32_t rate, int16_t blockSize);

// Returns 0 (every block acknowledged), 101 (file not opened), 105 (no
// memory), 108 (a block failed all tries, or a wait failed) or 110 (aborted).
// key is the transfer key; its characters get their top bit set.
int16_t SendCardFile(const char* path, char* key, int tries, int encodingType, int16_t blockSize,
                     int16_t seconds);

}  // namespace plov
