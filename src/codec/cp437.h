#pragma once
// Code page 437, the PC's character set, to and from Unicode.

#include <cstdint>
#include <string>
#include <string_view>

namespace codec {

char32_t Cp437ToUnicode(uint8_t ch);
// The code page 437 byte for a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t cp);
// Text in code page 437 as UTF-8; bytes below 80h are taken as ASCII.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace codec
