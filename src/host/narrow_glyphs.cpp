#include "host/narrow_glyphs.h"

namespace host {

namespace {

// Nearest ASCII characters for 00h-1Fh and for 80h-FFh, in code page order.
constexpr char kControlAscii[] = " oo****.#o#*****><|!PS_|^v><L-^v";
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--?\?!<>"
    ".:#|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
// Alternate-set letters for B0h-DFh: shades, single and double lines (the
// set has single lines only), blocks.
constexpr char kBoxAcs[] =
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000";

}  // namespace

NarrowGlyph NarrowGlyphOf(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return {0, static_cast<char>(ch)};
  if (ch == 0x7F) return {0, '^'};
  if (ch < 0x20) {
    char acs = 0;
    switch (ch) {
      case 0x04:
        acs = '`';
        break;  // diamond
      case 0x07:
        acs = '~';
        break;  // bullet
      case 0x10:
      case 0x1A:
        acs = '+';
        break;  // right arrow
      case 0x11:
      case 0x1B:
        acs = ',';
        break;  // left arrow
      case 0x18:
      case 0x1E:
        acs = '-';
        break;  // up arrow
      case 0x19:
      case 0x1F:
        acs = '.';
        break;  // down arrow
      default:
        break;
    }
    return {acs, kControlAscii[ch]};
  }
  char ascii = kHighAscii[ch - 0x80];
  if (ch >= 0xB0 && ch <= 0xDF) return {kBoxAcs[ch - 0xB0], ascii};
  switch (ch) {
    case 0x9C:
      return {'}', ascii};  // pound sign
    case 0xE3:
      return {'{', ascii};  // pi
    case 0xF1:
      return {'g', ascii};  // plus-minus
    case 0xF2:
      return {'z', ascii};  // greater or equal
    case 0xF3:
      return {'y', ascii};  // less or equal
    case 0xF8:
      return {'f', ascii};  // degree
    case 0xF9:
    case 0xFA:
      return {'~', ascii};  // bullet
    case 0xFE:
      return {'0', ascii};  // square
    default:
      return {0, ascii};
  }
}

}  // namespace host
