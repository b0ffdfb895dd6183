#include "util/log.h"

#include <cstdarg>
#include <cstdio>

#include "util/format.h"
#include "util/utc_time.h"
#include "util/utf8.h"

namespace util {

namespace {

// Length of the UTF-8 sequence at text[i] when it is valid and no C1
// control (U+0080 to U+009F), else 0.
size_t PrintableUtf8Length(std::string_view text, size_t i) {
  const size_t length = util::Utf8SequenceLength(text, i);
  // The C1 controls (U+0080-U+009F: C2 80 to C2 9F) are escaped as the C0
  // ones are.
  if (length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
      static_cast<unsigned char>(text[i + 1]) < 0xA0) {
    return 0;
  }
  return length;
}

}  // namespace

std::string EscapeForLog(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(text[i++]);
      continue;
    }
    const size_t length = b >= 0x80 ? PrintableUtf8Length(text, i) : 0;
    if (length > 0) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    out += "\\x";
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
    ++i;
  }
  return out;
}

std::string Logger::Compose(std::string_view text,
                            std::chrono::system_clock::time_point time) const {
  std::string line;
  if (!journal_) line = program_ + ": " + UtcTimestamp(time) + " ";
  line += EscapeForLog(text);
  if (line.size() > kMaxLine - 1) {
    // Cut at a character's start, so that the line stays valid UTF-8.
    size_t cut = kMaxLine - 1;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0u) == 0x80u) --cut;
    line.resize(cut);
  }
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
