#pragma once
// printf-style formatting into a std::string of whatever length the text
// takes.

#include <cstdarg>
#include <string>

namespace util {

// Appends the formatted text to out; false, out unchanged, when the format
// cannot be written (an encoding error).
[[gnu::format(printf, 2, 0)]] bool AppendFormatV(std::string& out, const char* format,
                                                 va_list args);
[[gnu::format(printf, 2, 3)]] bool AppendFormat(std::string& out, const char* format, ...);

// The formatted text; empty when the format cannot be written.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

}  // namespace util
