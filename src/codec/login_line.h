#pragma once
// The login line that opens a transfer: the login string, a blank, the
// CRC-32 of the login string in lowercase hexadecimal without leading zeros,
// and LF. The same hexadecimal text is the transfer key of the blocks.
// The card builds it; the receiving system parses and verifies it.

#include <cstddef>
#include <string_view>

#include "codec/block_codec.h"

namespace plov {

inline constexpr size_t kLoginLineSize = 80;   // the line's buffer, NUL included
inline constexpr size_t kLoginStringMax = 69;  // so that blank, 8 digits, LF, NUL fit
inline constexpr std::string_view kLoginOk = "Login OK #";
inline constexpr std::string_view kLoginVersion = "1.6";

// Formats "%s%c%d%c%d%c(%s)" from the customer code, '!', the protocol type,
// '#', the block size, '$' and the version into out. Returns the length, or
// -1 (out emptied) when the result would exceed kLoginStringMax characters.
int FormatLoginString(std::string_view customerCode, int protocolType, int blockSize,
                      std::string_view version, char (&out)[kLoginLineSize]);

// Builds the line with its LF and a NUL behind in line, and the key text in
// key. Returns the line's length (LF included), or -1 (both emptied) when the
// login string is longer than kLoginStringMax.
int BuildLoginLine(std::string_view loginString, char (&line)[kLoginLineSize],
                   char (&key)[kKeyBufferSize]);

// What a verified login line announces. Texts are NUL-terminated.
struct LoginInfo {
  char customerCode[kLoginLineSize] = {};
  int protocolType = 0;
  int blockSize = 0;
  char version[kLoginLineSize] = {};
  char key[kKeyBufferSize] = {};
};

inline constexpr int kLoginValid = 0;
inline constexpr int kLoginBadForm = 1;
inline constexpr int kLoginBadCrc = 2;

// Verifies a received login line given without its LF. Returns kLoginValid
// and fills info; kLoginBadCrc when the line is well formed but its CRC text
// is not the CRC of its login string; kLoginBadForm for anything else (too
// long, no blank, bad key text, no "!n#n$(...)" tail, control characters).
int ParseLoginLine(std::string_view line, LoginInfo& info);

}  // namespace plov
