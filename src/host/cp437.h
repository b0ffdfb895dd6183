#pragma once
// Code page 437, the PC's character set, to and from Unicode.

#include <cstdint>

namespace host {

char32_t Cp437ToUnicode(uint8_t ch);
// The code page 437 byte for a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t cp);

}  // namespace host
