// DecodeBlock on any bytes, and the encoder's round trip on any data.
// The first input byte picks the key and the encoding type.

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/block_codec.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char kDigits[] = "0123456789abcdef";
  size_t keyLength = 1 + data[0] % 8;
  int type = (data[0] >> 3) % 3;
  char key[plov::kKeyBufferSize] = {};
  for (size_t i = 0; i < keyLength; ++i) key[i] = kDigits[(data[0] * 7 + i * 13) % 16];
  const uint8_t* rest = data + 1;
  size_t n = size - 1;

  std::vector<uint8_t> received(rest, rest + n);
  int length = static_cast<int>(n);
  char decodeKey[plov::kKeyBufferSize];
  std::memcpy(decodeKey, key, sizeof key);
  int result = plov::DecodeBlock(received, length, decodeKey, type);
  Check(result == 0 || result == 1);
  if (result == 0) Check(length >= 0 && static_cast<size_t>(length) <= n);

  std::vector<uint8_t> block(rest, rest + n);
  block.resize(static_cast<size_t>(plov::EncodedLength(static_cast<int>(n), type)) + 1);
  int encoded = static_cast<int>(n);
  char encodeKey[plov::kKeyBufferSize];
  std::memcpy(encodeKey, key, sizeof key);
  Check(plov::EncodeBlock(block, encoded, encodeKey, type) == 0);
  Check(static_cast<size_t>(encoded) + 1 == block.size() && block[encoded - 1] == plov::kLineFeed);
  // Packed bytes have bit 7 clear and key bytes set, so only LF is below 80h.
  for (int i = 0; type != plov::kEncodingNone && i + 1 < encoded; ++i) Check(block[i] >= 0x80);
  int decoded = encoded - 1;
  std::memcpy(decodeKey, key, sizeof key);
  Check(plov::DecodeBlock(block, decoded, decodeKey, type) == 0);
  Check(static_cast<size_t>(decoded) == n && std::memcmp(block.data(), rest, n) == 0);
  return 0;
}
