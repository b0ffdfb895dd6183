// Arbitrary terminal input through the key decoder and the key reader, and arbitrary screen
// changes through the screen writer: nothing may crash, and the writer's
// output must always bring a terminal to the screen it was given.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/cp437.h"
#include "host/key_decoder.h"
#include "host/key_reader.h"
#include "host/screen_writer.h"
#include "support/vt_model.h"
#include "util/utf8.h"

namespace {

// The terminal's order of the PC's colours (blue = 1 on the PC, 4 there).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(uint8_t attr) {
  int f = attr & 0x0F, b = (attr >> 4) & 0x07;
  return std::to_string((f & 8 ? 90 : 30) + kAnsi[f & 7]) + ";" + std::to_string(40 + kAnsi[b]);
}

// A cell as the model terminal holds it.
testing_pc::VtModel::Cell Shown(const pc::Cell& cell) {
  testing_pc::VtModel::Cell e;
  e.glyph.clear();
  util::AppendUtf8(e.glyph, codec::Cp437ToUnicode(cell.ch));
  int f = cell.attr & 0x0F, b = (cell.attr >> 4) & 0x07;
  e.fg = kAnsi[f & 7] + (f & 8);
  e.bg = kAnsi[b];
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A printable ASCII character types itself; any other character the PC
  // gets is the code-page character of what was sent; after Escape only a
  // scan code comes.
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t value = static_cast<uint32_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16);
    if (data[i + 3] & 1) value &= 0x7F;
    bool alt = data[i + 3] & 2;
    host::DecodedKey key = host::DecodeKey(value, alt);
    uint8_t ch = static_cast<uint8_t>(key.code & 0xFF);
    if (alt) {
      if (ch != 0) std::abort();
    } else if (value >= 0x20 && value < 0x7F) {
      if (ch != value || key.code >> 8 == 0) std::abort();
    } else if (value >= 0x80 && key.code != 0) {
      if (key.code >> 8 != 0 || codec::Cp437ToUnicode(ch) != value) std::abort();
    }
  }

  // The same bytes as the terminal would send them, in pieces of varying size.
  host::KeyReader reader;
  std::vector<host::InputEvent> events;
  for (size_t at = 0; at < size;) {
    size_t piece = 1 + data[at] % 7;
    if (piece > size - at) piece = size - at;
    reader.Feed(reinterpret_cast<const char*>(data + at), piece, events);
    at += piece;
    if (data[at - 1] == 0xFF) reader.Timeout(events);
  }
  reader.Timeout(events);
  if (reader.Pending()) std::abort();

  // The writer's output, replayed through a model terminal of the size the
  // writer was told, shows the screen it was given.
  host::TerminalCodes codes;
  codes.move = [](int r, int c) {
    return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
  };
  codes.colours = [](uint8_t a) { return "\x1b[0;" + Sgr(a) + "m"; };
  codes.reset = "\x1b[m";
  codes.hideCursor = "\x1b[?25l";
  codes.showCursor = "\x1b[?25h";
  if (size > 0 && (data[0] & 1)) {  // the short forms too
    codes.right = [](int n) { return "\x1b[" + std::to_string(n) + "C"; };
    codes.column = [](int c) { return "\x1b[" + std::to_string(c + 1) + "G"; };
    codes.carriageReturn = "\r";
    codes.repeat = [](const std::string& glyph, int count) {
      if (glyph.size() != 1 || count < 2) return std::string();
      return glyph + "\x1b[" + std::to_string(count - 1) + "b";
    };
  }
  host::ScreenWriter writer(codes);
  pc::VideoBuffer video;
  testing_pc::VtModel terminal;
  int rows = pc::kRows, cols = pc::kCols;
  terminal.Feed(writer.Update(video));
  for (size_t i = 0; i + 4 <= size; i += 4) {
    int row = data[i] % 30, col = data[i + 1] % 90;  // some cells off the screen
    video.Set(row, col, {data[i + 2], data[i + 3]});
    video.cursorRow = row;
    video.cursorCol = col;
    video.cursorVisible = data[i + 3] & 1;
    if (data[i] == 0xFF) {
      rows = data[i + 1] % 30, cols = data[i + 2] % 90;
      writer.Resize(rows, cols);
      terminal = testing_pc::VtModel(std::min(rows, pc::kRows), std::min(cols, pc::kCols));
    }
    terminal.Feed(writer.Update(video));
    if (!terminal.unknown.empty()) std::abort();
    for (int r = 0; r < std::min(rows, pc::kRows); ++r)
      for (int c = 0; c < std::min(cols, pc::kCols); ++c)
        if (!(terminal.cells[r][c] == Shown(video.Get(r, c)))) std::abort();
  }
  if (writer.Update(video).size() != 0) std::abort();  // nothing left to send
  return 0;
}
