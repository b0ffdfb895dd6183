/*
 * Appends one printf-style text to the trace file, opened in binary append mode so that the loop
 * below turns each LF into CR LF itself.
 */
#include "transfer/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "util/file_ptr.h"
#include "util/format.h"

namespace plov {

int DebugLog(const char* format, ...) {
  util::FilePtr file(std::fopen(kDebugLogName, "ab"));
  if (!file) return 1;
  std::string text;
  va_list args;
  va_start(args, format);
  // A format that fails leaves text empty: nothing is written, and 0 is still returned.
  util::AppendFormatV(text, format, args);
  va_end(args);
  for (char c : text) {
    if (c == '\n') std::fputc('\r', file.get());
    std::fputc(c, file.get());
  }
  return 0;
}

}  // namespace plov
