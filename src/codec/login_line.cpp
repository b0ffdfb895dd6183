/*
 * Formats, builds and parses the login line; both sides derive the key text with FormatCrcKey over
 * the login string, so the parser compares against exactly the text BuildLoginLine appends.
 */
#include "codec/login_line.h"

#include <cstdio>
#include <cstring>

#include "codec/crc32.h"

namespace plov {

namespace {

constexpr size_t kMaxNumberDigits = 5;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}
bool IsControl(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

// Reads the decimal digits at text[pos...] up to the first non-digit.
bool ReadNumber(std::string_view text, size_t& pos, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // A sixth digit fails, which keeps value below 100000 and clear of int overflow.
    if (pos - start == kMaxNumberDigits) return false;
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

void CopyText(std::string_view text, char (&out)[kLoginLineSize]) {
  size_t n = text.size() < kLoginLineSize - 1 ? text.size() : kLoginLineSize - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

int FormatLoginString(std::string_view customerCode, int protocolType, int blockSize,
                      std::string_view version, char (&out)[kLoginLineSize]) {
  char work[2 * kLoginLineSize];
  int n = std::snprintf(
      work, sizeof work, "%.*s%c%d%c%d%c(%.*s)",
      static_cast<int>(customerCode.size() < sizeof work ? customerCode.size() : sizeof work),
      customerCode.data(), '!', protocolType, '#', blockSize, '$',
      static_cast<int>(version.size() < sizeof work ? version.size() : sizeof work),
      version.data());
  // n counts the whole formatted text even when work cut it short, so any result over
  // kLoginStringMax characters is refused, not truncated.
  if (n < 0 || static_cast<size_t>(n) > kLoginStringMax) {
    out[0] = '\0';
    return -1;
  }
  // n is at most 69 here, so the n+1 bytes include the NUL and fit out.
  std::memcpy(out, work, static_cast<size_t>(n) + 1);
  return n;
}

int BuildLoginLine(std::string_view loginString, char (&line)[kLoginLineSize],
                   char (&key)[kKeyBufferSize]) {
  // 69 characters, a blank, at most 8 digits, LF and NUL make exactly the 80 bytes of line.
  if (loginString.size() > kLoginStringMax) {
    line[0] = '\0';
    key[0] = '\0';
    return -1;
  }
  char hex[9];
  int digits = FormatCrcKey(Crc32(loginString), hex);
  size_t n = loginString.size();
  std::memcpy(line, loginString.data(), n);
  line[n++] = ' ';
  std::memcpy(line + n, hex, static_cast<size_t>(digits));
  n += static_cast<size_t>(digits);
  line[n++] = '\n';
  line[n] = '\0';
  std::memcpy(key, hex, static_cast<size_t>(digits) + 1);
  return static_cast<int>(n);
}

int ParseLoginLine(std::string_view line, LoginInfo& info) {
  info = LoginInfo{};
  // The longest valid line is 69 characters, a blank and 8 digits: 78 in all.
  if (line.size() > kLoginStringMax + 1 + 8) return kLoginBadForm;
  // The last blank splits the line, so the customer code may itself contain blanks.
  size_t blank = line.rfind(' ');
  if (blank == std::string_view::npos) return kLoginBadForm;
  std::string_view loginString = line.substr(0, blank);
  std::string_view keyText = line.substr(blank + 1);
  // Only FormatCrcKey's spelling passes: 1 to 8 lowercase digits with no leading zero, "0" alone
  // allowed.
  if (keyText.empty() || keyText.size() > 8 || (keyText.size() > 1 && keyText[0] == '0')) {
    return kLoginBadForm;
  }
  for (char c : keyText) {
    if (!IsHexDigit(c)) return kLoginBadForm;
  }
  for (char c : loginString) {
    if (IsControl(c)) return kLoginBadForm;
  }

  // customer code ! protocol # block size $( version )
  size_t bang = loginString.rfind('!');
  if (bang == std::string_view::npos || bang == 0) return kLoginBadForm;
  size_t pos = bang + 1;
  int protocolType = 0;
  int blockSize = 0;
  if (!ReadNumber(loginString, pos, protocolType)) return kLoginBadForm;
  if (pos >= loginString.size() || loginString[pos++] != '#') return kLoginBadForm;
  if (!ReadNumber(loginString, pos, blockSize)) return kLoginBadForm;
  if (loginString.substr(pos, 2) != "$(") return kLoginBadForm;
  pos += 2;
  // The version may be empty: for a string ending "$()" pos already points at the ')'.
  if (loginString.size() < pos + 1 || loginString.back() != ')') return kLoginBadForm;
  std::string_view version = loginString.substr(pos, loginString.size() - 1 - pos);

  char expected[9];
  FormatCrcKey(Crc32(loginString), expected);
  // The CRC is checked only after the form, so kLoginBadCrc always means a well-formed line.
  if (keyText != std::string_view(expected)) return kLoginBadCrc;

  CopyText(loginString.substr(0, bang), info.customerCode);
  info.protocolType = protocolType;
  info.blockSize = blockSize;
  CopyText(version, info.version);
  std::memcpy(info.key, expected, std::strlen(expected) + 1);
  return kLoginValid;
}

}  // namespace plov
