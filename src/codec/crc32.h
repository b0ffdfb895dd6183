#pragma once
// CRC-32 of ISO-HDLC / IEEE 802.3 / zlib, and its two hexadecimal spellings
// on the line: the block trailer (always 8 digits) and the transfer key
// (no leading zeros).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plov {

uint32_t Crc32(const uint8_t* bytes, size_t length);
inline uint32_t Crc32(std::string_view text) {
  return Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// 8 lowercase hexadecimal digits, padded with '0', and a NUL: 9 bytes.
void FormatCrcTrailer(uint32_t crc, char out[9]);

// 1 to 8 lowercase hexadecimal digits without leading zeros, and a NUL.
// Returns the number of digits.
int FormatCrcKey(uint32_t crc, char out[9]);

}  // namespace plov
