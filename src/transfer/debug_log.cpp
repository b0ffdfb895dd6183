#include "transfer/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace plov {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int DebugLog(const char* format, ...) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(kDebugLogName, "ab"));
  if (!file) return 1;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(static_cast<size_t>(length < 0 ? 0 : length) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\n') std::fputc('\r', file.get());
    std::fputc(text[i], file.get());
  }
  return 0;
}

}  // namespace plov
