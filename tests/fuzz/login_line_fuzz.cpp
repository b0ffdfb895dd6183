// ParseLoginLine on any bytes: a line it verifies must be exactly the line
// the card would build from the same login string.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "codec/login_line.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  plov::LoginInfo info;
  int result = plov::ParseLoginLine(line, info);
  Check(result == plov::kLoginValid || result == plov::kLoginBadForm ||
        result == plov::kLoginBadCrc);
  if (result != plov::kLoginValid) return 0;

  Check(info.blockSize >= 0 && info.protocolType >= 0);
  Check(std::strlen(info.customerCode) > 0 && std::strlen(info.key) <= 8);
  char rebuilt[plov::kLoginLineSize];
  char key[plov::kKeyBufferSize];
  int n = plov::BuildLoginLine(line.substr(0, line.rfind(' ')), rebuilt, key);
  Check(n == static_cast<int>(size) + 1);
  Check(std::memcmp(rebuilt, data, size) == 0 && rebuilt[size] == '\n');
  Check(std::strcmp(key, info.key) == 0);
  return 0;
}
