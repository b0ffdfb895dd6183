#pragma once
// UTF-8 encoding of Unicode code points.

#include <string>

namespace util {

// Appends the UTF-8 bytes of code point cp (one to four). A value beyond
// U+10FFFF or a surrogate half is written as U+FFFD, the replacement
// character.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace util
