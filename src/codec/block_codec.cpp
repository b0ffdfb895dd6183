/*
 * Encoding appends the CRC trailer, optionally gathers top bits, XORs the key and adds LF;
 * decoding undoes these steps in reverse. Packing turns each 7 data bytes into 8 within the same
 * buffer, so the direction of the walk decides whether a byte is overwritten before it is read.
 */
#include "codec/block_codec.h"

#include <cstring>

#include "codec/crc32.h"

namespace plov {

namespace {

constexpr int kTrailerLength = 8;
constexpr int kGroup = 7;

bool LengthFits(std::span<uint8_t> buffer, int length) {
  return length >= 0 && static_cast<size_t>(length) <= buffer.size();
}

// Each full group of 7 takes 8 bytes; variant 1 adds the rest plus one zero byte, variant 2 the
// rest plus its collecting byte only when there is a rest. 10 bytes give 8+3+1 = 12 either way; 14
// bytes give 17 and 16.
int PackedLength(int length, int variant) {
  int groups = length / kGroup;
  int rest = length % kGroup;
  if (variant == 1) return groups * 8 + rest + 1;
  return groups * 8 + (rest > 0 ? rest + 1 : 0);
}

// Bit 6 of the collecting byte for the first byte of a group, down to bit 0.
uint8_t CollectTopBits(const uint8_t* bytes, int count) {
  uint8_t collect = 0;
  for (int i = 0; i < count; ++i)
    collect |= static_cast<uint8_t>(((bytes[i] >> 7) & 1u) << (6 - i));
  return collect;
}

// Writes count bytes with bit 7 cleared and their collecting byte at out.
void WriteGroup(const uint8_t* in, int count, uint8_t* out) {
  uint8_t group[kGroup];
  std::memcpy(group, in, count);  // in and out may overlap
  for (int i = 0; i < count; ++i) out[i] = group[i] & 0x7Fu;
  out[count] = CollectTopBits(group, count);
}

// Reads count bytes and their collecting byte at in, writes count bytes with
// their top bits restored at out. False when a bit is set that a packing
// never sets.
bool ReadGroup(const uint8_t* in, int count, uint8_t* out) {
  uint8_t group[kGroup + 1];
  std::memcpy(group, in, count + 1);
  uint8_t collect = group[count];
  // The collecting byte's bit 7 and the bits below the used ones must be clear; for count 3 bits
  // 6..4 are used, so the mask is 0x0F, and for count 7 it is 0.
  if ((collect & 0x80u) != 0 || (collect & ((1u << (7 - count)) - 1u)) != 0) return false;
  for (int i = 0; i < count; ++i) {
    if ((group[i] & 0x80u) != 0) return false;
    out[i] = static_cast<uint8_t>(group[i] | (((collect >> (6 - i)) & 1u) << 7));
  }
  return true;
}

size_t KeyLength(const char* key) {
  // Bounded by kKeyBufferSize - 1, so a key without a NUL is read for at most 11 characters.
  return key == nullptr ? 0 : strnlen(key, kKeyBufferSize - 1);
}

}  // namespace

int ChunkSize(int blockSize, int encodingType) {
  if (encodingType == kEncodingNone) return blockSize - 9;
  // Leaves room for the 8-byte trailer and LF, and when packed for one byte in eight: blockSize
  // 128 gives 128-16-9 = 103, and EncodedLength(103, 1) = 15*8+6+1+1 = 128.
  return blockSize - blockSize / 8 - 9;
}

int EncodedLength(int dataLength, int encodingType) {
  if (dataLength < 0 || dataLength > (1 << 24)) return -1;
  int withTrailer = dataLength + kTrailerLength;
  switch (encodingType) {
    case kEncodingNone:
      return withTrailer + 1;
    case kEncodingPacked:
      return PackedLength(withTrailer, 1) + 1;
    case kEncodingPackedFull:
      return PackedLength(withTrailer, 2) + 1;
    default:
      return -1;
  }
}

int EncodeBlock(std::span<uint8_t> buffer, int& length, char* key, int encodingType) {
  if (!LengthFits(buffer, length)) return -1;
  int encoded = EncodedLength(length, encodingType);
  // The extra byte is for the NUL written behind the LF.
  if (encoded < 0 || static_cast<size_t>(encoded) + 1 > buffer.size()) return -1;

  uint8_t* block = buffer.data();
  char trailer[9];
  FormatCrcTrailer(Crc32(block, static_cast<size_t>(length)), trailer);
  std::memcpy(block + length, trailer, kTrailerLength);
  int n = length + kTrailerLength;
  block[n] = 0;
  // Variant 1 moves the rest bytes with bit 7 kept; here rest is under 7 and the 8-byte trailer
  // ends the data, so those bytes are hex digits.
  if (encodingType != kEncodingNone) PackHighBits(buffer, n, encodingType);
  // This also scrambles variant 1's trailing zero, which therefore leaves as a key character with
  // bit 7 set.
  ScrambleWithKey(block, n, key);
  block[n++] = kLineFeed;
  block[n] = 0;
  length = n;
  return 0;
}

int PackHighBits(std::span<uint8_t> buffer, int& length, int variant) {
  if ((variant != 1 && variant != 2) || !LengthFits(buffer, length)) return -1;
  int packed = PackedLength(length, variant);
  if (static_cast<size_t>(packed) > buffer.size()) return -1;

  uint8_t* b = buffer.data();
  int groups = length / kGroup;
  int rest = length % kGroup;
  // Work from the end: every output position lies at or behind its input, so
  // going backwards never overwrites a byte that is still to be read.
  int restIn = groups * kGroup;
  int restOut = groups * 8;
  if (variant == 1) {
    // The rest lies after every group, so it goes first; memmove copes with its overlap with the
    // source.
    std::memmove(b + restOut, b + restIn, rest);
    b[restOut + rest] = 0;
  } else if (rest > 0) {
    WriteGroup(b + restIn, rest, b + restOut);
  }
  for (int g = groups - 1; g >= 0; --g) WriteGroup(b + g * kGroup, kGroup, b + g * 8);
  length = packed;
  return 0;
}

int UnpackHighBits(std::span<uint8_t> buffer, int& length, int variant) {
  if ((variant != 1 && variant != 2) || !LengthFits(buffer, length)) return -1;
  uint8_t* b = buffer.data();
  int body = length;
  if (variant == 1) {
    if (body < 1 || b[body - 1] != 0) return -1;
    --body;
  }
  int groups = body / 8;
  int rest = body % 8;
  // Variant 1 never leaves 7 rest bytes, a full group, and variant 2 never a lone collecting byte,
  // so such lengths are no packing.
  if (variant == 1 && rest == kGroup) return -1;
  if (variant == 2 && rest == 1) return -1;
  // Forwards: every output position lies at or before its input.
  for (int g = 0; g < groups; ++g) {
    if (!ReadGroup(b + g * 8, kGroup, b + g * kGroup)) return -1;
  }
  int restIn = groups * 8;
  int restOut = groups * kGroup;
  int restData = rest;
  if (variant == 1) {
    std::memmove(b + restOut, b + restIn, rest);
  } else if (rest > 0) {
    restData = rest - 1;
    if (!ReadGroup(b + restIn, restData, b + restOut)) return -1;
  }
  length = restOut + restData;
  return 0;
}

void ScrambleWithKey(uint8_t* buffer, int length, char* key) {
  size_t keyLength = KeyLength(key);
  for (size_t i = 0; i < keyLength; ++i) key[i] = static_cast<char>(key[i] | 0x80);
  if (keyLength == 0 || buffer == nullptr) return;
  size_t k = 0;
  for (int i = 0; i < length; ++i) {
    buffer[i] ^= static_cast<uint8_t>(key[k]);
    // The key position starts at 0 on every call, so each block is scrambled from the key's first
    // character.
    if (++k == keyLength) k = 0;
  }
}

int DecodeBlock(std::span<uint8_t> buffer, int& length, char* key, int encodingType) {
  if (!LengthFits(buffer, length)) return 1;
  int n = length;
  // Unscrambling comes first because the encoder packed before scrambling.
  ScrambleWithKey(buffer.data(), n, key);
  if (encodingType != kEncodingNone && UnpackHighBits(buffer, n, encodingType) != 0) return 1;
  if (n < kTrailerLength) return 1;
  n -= kTrailerLength;
  char expected[9];
  FormatCrcTrailer(Crc32(buffer.data(), static_cast<size_t>(n)), expected);
  if (std::memcmp(buffer.data() + n, expected, kTrailerLength) != 0) return 1;
  length = n;
  return 0;
}

}  // namespace plov
