#pragma once
// UTF-8: encoding code points, and telling a valid sequence in bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// Appends the UTF-8 bytes of code point cp (one to four). A value beyond
// U+10FFFF or a surrogate half is written as U+FFFD, the replacement
// character.
void AppendUtf8(std::string& out, char32_t cp);

// The length (2 to 4) of the well-formed UTF-8 sequence of a character from
// U+0080 on that starts at text[i]: no overlong form, no surrogate half,
// nothing past U+10FFFF, not cut off by the end. 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t i);

}  // namespace util
