#include "util/log.h"

#include <cstdarg>
#include <cstdio>

#include "util/format.h"
#include "util/utc_time.h"

namespace util {

namespace {

// Length of the UTF-8 sequence at text[i] when it is valid and no C1
// control (U+0080 to U+009F), else 0.
size_t PrintableUtf8Length(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  unsigned int code = 0;
  unsigned int min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0xA0, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i + k) & 0x3Fu);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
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
