#pragma once
// How the PC's characters (code page 437) show on a terminal that takes no
// UTF-8 (a C or Latin-1 locale): lines, corners and shades through the
// terminal's alternate character set, named by their VT100 letters ('q' a
// horizontal line, 'a' the shade), everything else as its nearest ASCII
// character. Nothing above 7Fh is sent that way.

#include <cstdint>

namespace host {

struct NarrowGlyph {
  char acs;    // the VT100 alternate-set letter; 0 when the set has none
  char ascii;  // the nearest ASCII character, for terminals without the set
};

NarrowGlyph NarrowGlyphOf(uint8_t ch);

}  // namespace host
