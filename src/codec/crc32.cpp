/*
 * Computes the reflected CRC-32 through a table built at compile time, and spells a CRC either as
 * 8 fixed hex digits or without leading zeros.
 */
#include "codec/crc32.h"

#include <array>

namespace plov {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Shifts right, XORing the reflected polynomial 0xEDB88320 whenever the bit shifted out is
    // set.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

void FormatCrcTrailer(uint32_t crc, char out[9]) {
  for (int i = 7; i >= 0; --i) {
    out[i] = kHexDigits[crc & 0xFu];
    crc >>= 4;
  }
  out[8] = '\0';
}

int FormatCrcKey(uint32_t crc, char out[9]) {
  char padded[9];
  FormatCrcTrailer(crc, padded);
  int first = 0;
  while (first < 7 && padded[first] == '0') ++first;
  int digits = 8 - first;
  // The <= also copies the NUL at padded[first + digits].
  for (int i = 0; i <= digits; ++i) out[i] = padded[first + i];
  return digits;
}

}  // namespace plov
