#include "util/log.h"

#include <cstdarg>
#include <cstdio>

#include "util/format.h"
#include "util/utc_time.h"

namespace util {

std::string Logger::Compose(std::string_view text,
                            std::chrono::system_clock::time_point time) const {
  std::string line;
  if (!journal_) line = program_ + ": " + UtcTimestamp(time) + " ";
  line += text;
  if (line.size() > kMaxLine - 1) line.resize(kMaxLine - 1);
  line += '\n';
  return line;
}

void Logger::Line(std::string_view text) const {
  if (quiet_) return;
  const std::string line = Compose(text, std::chrono::system_clock::now());
  // Standard error is unbuffered: the whole line is one write.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Logger::Printf(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  PrintfV(format, args);
  va_end(args);
}

void Logger::PrintfV(const char* format, va_list args) const {
  if (quiet_) return;
  std::string text;
  AppendFormatV(text, format, args);
  Line(text);
}

}  // namespace util
