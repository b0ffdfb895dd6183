/*
 * Checks the block codec's pieces one at a time and then together: CRC-32 and its two hex
 * spellings, the packing that moves each byte's top bit into a collecting byte, the key
 * scrambling, and EncodeBlock and DecodeBlock over many lengths, keys and variants. The Encode
 * helper copies the data into a roomy buffer, encodes in place with a fresh copy of the key,
 * checks the NUL written after the block and trims to the encoded length, which ends with a line
 * feed. Decoding is always given its own fresh key copy, since scrambling rewrites the key's bytes
 * in place.
 */
#include "codec/block_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/crc32.h"

namespace {

using plov::DecodeBlock;
using plov::EncodeBlock;

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Encodes data with a copy of key in a buffer of the size the block sender uses.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, const char* key, int type = 1) {
  std::vector<uint8_t> buffer(2 * data.size() + 32);
  if (!data.empty()) std::memcpy(buffer.data(), data.data(), data.size());
  // The key copy is zeroed and strncpy stops one byte short, so the key always ends in a NUL, even
  // when the given key is too long.
  char keyCopy[plov::kKeyBufferSize] = {};
  std::strncpy(keyCopy, key, sizeof keyCopy - 1);
  // On entry length is the data size; on success EncodeBlock sets it to the encoded size, line
  // feed included, so resize keeps exactly the block.
  int length = static_cast<int>(data.size());
  EXPECT_EQ(EncodeBlock(buffer, length, keyCopy, type), 0);
  EXPECT_EQ(buffer[length], 0) << "NUL behind the block";
  buffer.resize(length);
  return buffer;
}

// 0xCBF43926 is the standard CRC-32 check value for "123456789". FormatCrcTrailer always writes
// eight lower-case digits with leading zeros, while FormatCrcKey drops them, returns the digit
// count and keeps a single "0" for zero.
TEST(Crc32, CheckValuesAndHexSpellings) {
  EXPECT_EQ(plov::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(plov::Crc32(""), 0u);
  char text[9];
  plov::FormatCrcTrailer(0x00ABCDEFu, text);
  EXPECT_STREQ(text, "00abcdef");
  EXPECT_EQ(plov::FormatCrcKey(0x00ABCDEFu, text), 6);
  EXPECT_STREQ(text, "abcdef");
  EXPECT_EQ(plov::FormatCrcKey(0u, text), 1);
  EXPECT_STREQ(text, "0");
  EXPECT_EQ(plov::FormatCrcKey(0xF0000000u, text), 8);
}

// With no data, only eight '0' characters are packed: seven, a zero collecting byte, the eighth
// and a closing zero make ten bytes, and the line feed makes eleven. Scrambling again with the
// same key undoes the encoder's scrambling, as the ScrambleWithKey test shows.
TEST(EncodeBlock, EmptyBlockIsElevenBytesOfPackedZeros) {
  char key[plov::kKeyBufferSize] = "cbf43926";
  std::vector<uint8_t> block = Encode({}, key);
  ASSERT_EQ(block.size(), 11u);
  EXPECT_EQ(block.back(), plov::kLineFeed);

  int length = 10;
  plov::ScrambleWithKey(block.data(), length, key);
  const uint8_t packed[10] = {'0', '0', '0', '0', '0', '0', '0', 0, '0', 0};
  EXPECT_EQ(std::memcmp(block.data(), packed, sizeof packed), 0);
}

// A group is seven bytes followed by a collecting byte. 0xE9 loses its top bit and becomes 0x69,
// and the collector gets 0x40, so a group's first byte lands in bit 6 and its second in bit 5 (the
// 0x20 below). Variant 1 copies a short last group unchanged, as 'g' shows, and follows it with a
// zero byte.
TEST(PackHighBits, TopBitOfFirstByteGoesToBitSixOfCollectingByte) {
  std::vector<uint8_t> buffer = {0xE9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0, 0, 0};
  int length = 8;
  ASSERT_EQ(plov::PackHighBits(buffer, length, 1), 0);
  ASSERT_EQ(length, 10);  // one full group of 8, 'g' unchanged, the zero byte
  EXPECT_EQ(buffer[0], 0x69);
  EXPECT_EQ(buffer[7], 0x40);
  EXPECT_EQ(buffer[8], 'g');
  EXPECT_EQ(buffer[9], 0);

  std::vector<uint8_t> last = {'x', 0xFF, 0, 0};
  length = 2;
  ASSERT_EQ(plov::PackHighBits(last, length, 2), 0);
  ASSERT_EQ(length, 3);  // variant 2 collects the short last group too
  EXPECT_EQ(last[1], 0x7F);
  EXPECT_EQ(last[2], 0x20);
}

// 1783 data bytes plus eight trailer characters give 1791. 255 groups of seven pack to 2040 bytes,
// and the 6 left over, the zero byte and the line feed bring the total to 2048. The same sum takes
// 103 bytes to 128.
TEST(EncodeBlock, FullChunkOf2048BlockEncodesTo2048Bytes) {
  EXPECT_EQ(plov::ChunkSize(2048, 1), 1783);
  EXPECT_EQ(plov::ChunkSize(128, 1), 103);
  EXPECT_EQ(plov::EncodedLength(1783, 1), 2048);

  std::vector<uint8_t> data(1783, 0xC4);
  std::vector<uint8_t> buffer(data);
  buffer.resize(1791);
  int length = 1791;
  ASSERT_EQ(plov::PackHighBits(buffer, length, 1), -1) << "no room: left unchanged";
  EXPECT_EQ(length, 1791);
  EXPECT_EQ(Encode(data, "1").size(), 2048u);
}

// Scrambling leaves every byte with its top bit set, so for any key and any input, from empty to
// all 256 values, the closing line feed is the only byte below 0x80.
TEST(EncodeBlock, EveryByteBeforeTheLineFeedHasItsTopBitSet) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  for (const char* key : {"0", "7f", "cbf43926", "ffffffff"}) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{6}, size_t{7}, size_t{13}, size_t{256}}) {
      std::vector<uint8_t> block = Encode({all.begin(), all.begin() + n}, key);
      for (size_t i = 0; i + 1 < block.size(); ++i) {
        ASSERT_GE(block[i], 0x80) << "key " << key << ", " << n << " bytes, at " << i;
      }
      EXPECT_EQ(block.back(), plov::kLineFeed);
    }
  }
}

// With zeros as input the output shows the key itself: "ab" repeats over five bytes with top bits
// set, 'a' becoming 0xE1 and 'b' 0xE2. The key is changed the same way in place, so the second
// pass, using the changed key, restores the zeros.
TEST(ScrambleWithKey, ShortKeyCyclesAndSecondPassRestores) {
  char key[plov::kKeyBufferSize] = "ab";
  uint8_t bytes[5] = {0, 0, 0, 0, 0};
  plov::ScrambleWithKey(bytes, 5, key);
  const uint8_t expected[5] = {0xE1, 0xE2, 0xE1, 0xE2, 0xE1};
  EXPECT_EQ(std::memcmp(bytes, expected, 5), 0);
  EXPECT_EQ(static_cast<uint8_t>(key[0]), 0xE1) << "key gets its top bits in place";
  plov::ScrambleWithKey(bytes, 5, key);
  EXPECT_EQ(std::memcmp(bytes, "\0\0\0\0\0", 5), 0);
}

// A fixed seed makes the random data the same on every run. n mod 9 picks keys of one to eight
// digits across lengths 0 to 60, for all three variants.
TEST(DecodeBlock, RoundTripsEveryLengthKeyAndVariant) {
  std::mt19937 random(7);
  const char* keys[] = {"0", "a", "1f", "abc", "beef", "12345", "fedcba", "1234567", "cbf43926"};
  for (int type = 0; type <= 2; ++type) {
    for (int n = 0; n <= 60; ++n) {
      std::vector<uint8_t> data(n);
      for (auto& b : data) b = static_cast<uint8_t>(random());
      const char* key = keys[n % std::size(keys)];
      std::vector<uint8_t> block = Encode(data, key, type);
      char keyCopy[plov::kKeyBufferSize] = {};
      std::strcpy(keyCopy, key);
      // Minus one leaves the line feed out of the length handed to DecodeBlock, which then sets it
      // to the decoded data size.
      int length = static_cast<int>(block.size()) - 1;
      ASSERT_EQ(DecodeBlock(block, length, keyCopy, type), 0) << "type " << type << " n " << n;
      ASSERT_EQ(length, n);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin()));
    }
  }
}

// Every kind of damage, including a wrong key and an empty block, must make DecodeBlock return 1.
TEST(DecodeBlock, RejectsDamagedBlocks) {
  std::vector<uint8_t> good = Encode(Bytes("SKYRIFT\tJohn\t"), "5d0e2");
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    const char* key;
  };
  std::vector<Case> cases;
  auto flipped = good;
  flipped[3] ^= 0x01;
  cases.push_back({"a flipped data bit", flipped, "5d0e2"});
  auto topBit = good;
  // Byte 7 is where the first group's collecting byte sits, so this changes the top bit of another
  // byte rather than a data bit.
  topBit[7] ^= 0x40;
  cases.push_back({"a flipped collected top bit", topBit, "5d0e2"});
  cases.push_back({"truncated", {good.begin(), good.end() - 4}, "5d0e2"});
  cases.push_back({"another key", good, "5d0e3"});
  cases.push_back({"shorter than a trailer", {good.begin(), good.begin() + 5}, "5d0e2"});
  cases.push_back({"nothing", {}, "5d0e2"});
  for (auto& c : cases) {
    char key[plov::kKeyBufferSize] = {};
    std::strcpy(key, c.key);
    // An empty block gets length 0 rather than -1.
    int length = c.block.empty() ? 0 : static_cast<int>(c.block.size()) - 1;
    EXPECT_EQ(DecodeBlock(c.block, length, key, 1), 1) << c.what;
  }
}

// 7 data bytes and 8 trailer characters make 15. Two groups of seven pack to 16 bytes, the byte
// left over and its zero byte make 18, the line feed makes 19, and the NUL behind the block needs
// a 20th byte. A refusal leaves both length and buffer untouched.
TEST(EncodeBlock, RefusesBufferWithoutRoomAndBadArguments) {
  std::vector<uint8_t> buffer(19, 'x');  // 7 data bytes need 19 + NUL
  char key[plov::kKeyBufferSize] = "1";
  int length = 7;
  EXPECT_EQ(EncodeBlock(buffer, length, key, 1), -1);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(buffer, std::vector<uint8_t>(19, 'x'));
  buffer.resize(20);
  EXPECT_EQ(EncodeBlock(buffer, length, key, 1), 0);
  EXPECT_EQ(length, 19);
  length = 21;
  EXPECT_EQ(EncodeBlock(buffer, length, key, 1), -1) << "length beyond the buffer";
  length = 1;
  EXPECT_EQ(EncodeBlock(buffer, length, key, 3), -1) << "unknown encoding type";
}

}  // namespace
