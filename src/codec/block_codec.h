#pragma once
// The encoding of one block of the card data file for the line: a CRC
// trailer, the top bits of every seven bytes gathered into an eighth, the
// transfer key XORed over it all, and a line feed. Every byte of an encoded
// block but the final LF has its top bit set.
//
// All operations work in place on the caller's buffer; the span gives the
// buffer's capacity, which is never exceeded. Lengths are in bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace plov {

// The transfer key's buffer: up to 8 hexadecimal digits and a NUL.
inline constexpr size_t kKeyBufferSize = 12;

inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kLineFeed = 0x0A;

// Encoding types: 0 no packing, 1 packing with a trailing zero byte,
// 2 packing with a complete last group. The card always sends type 1.
inline constexpr int kEncodingNone = 0;
inline constexpr int kEncodingPacked = 1;
inline constexpr int kEncodingPackedFull = 2;

// Data bytes of the file in one block of blockSize bytes on the line.
int ChunkSize(int blockSize, int encodingType);

// Bytes on the line (LF included) for a block of dataLength bytes, or -1 for
// a bad length or encoding type. The buffer EncodeBlock works in needs one
// byte more for the NUL it puts behind.
int EncodedLength(int dataLength, int encodingType);

// Encodes the first `length` bytes of block; length becomes the encoded
// length and a NUL follows the LF. Sets bit 7 of every key character in
// place. Returns 0, or -1 (nothing changed) when the buffer is too small or
// an argument is bad.
int EncodeBlock(std::span<uint8_t> buffer, int& length, char* key, int encodingType);

// Gathers the top bits (variant 1 or 2). Returns 0, or -1 (nothing changed)
// when the packed bytes would not fit or an argument is bad.
int PackHighBits(std::span<uint8_t> buffer, int& length, int variant);

// Puts the top bits back and shortens length. Returns 0, or -1 when the bytes
// are not a packing of the given variant (buffer contents then unspecified).
int UnpackHighBits(std::span<uint8_t> buffer, int& length, int variant);

// XORs length bytes with the key, cycled over its own length, after setting
// bit 7 of each key character in place. Twice with the same key is no change.
// An empty key leaves the bytes as they are.
void ScrambleWithKey(uint8_t* buffer, int length, char* key);

// The receiving side: takes an encoded block without its LF, unscrambles and
// unpacks it in place and checks its CRC trailer. Returns 0 when the trailer
// matches (length is then the number of data bytes) and 1 when it does not or
// the bytes are no encoded block at all.
int DecodeBlock(std::span<uint8_t> buffer, int& length, char* key, int encodingType);

}  // namespace plov
