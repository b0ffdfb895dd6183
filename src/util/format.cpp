/*
 * Formats printf-style text into a std::string: one vsnprintf with no buffer measures the length,
 * and a second writes into the grown string.
 */
#include "util/format.h"

#include <cstdio>

namespace util {

bool AppendFormatV(std::string& out, const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up args, so the second one needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  if (length < 0) {
    va_end(again);
    return false;
  }
  const size_t start = out.size();
  // vsnprintf writes a terminating NUL too: room for it, then cut it off.
  out.resize(start + static_cast<size_t>(length) + 1);
  std::vsnprintf(out.data() + start, static_cast<size_t>(length) + 1, format, again);
  va_end(again);
  out.pop_back();
  return true;
}

bool AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = AppendFormatV(out, format, args);
  va_end(args);
  return ok;
}

std::string Format(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  // A failed format leaves out empty, and the empty string is returned as it is.
  AppendFormatV(out, format, args);
  va_end(args);
  return out;
}

}  // namespace util
