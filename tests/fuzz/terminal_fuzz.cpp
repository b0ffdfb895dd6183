// Arbitrary terminal input through the key decoder and the key reader, and arbitrary screen
// changes through the screen writer: nothing may crash, and the writer's
// output must always bring a terminal to the screen it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "host/key_reader.h"
#include "host/screen_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::ModifiedKeyCodes modified;
  modified.ctrlLeft = 0x220;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    uint32_t value = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    host::DecodeKey(data[i + 3] & 1, value, data[i + 3] & 2, modified);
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

  host::TerminalCodes codes;
  codes.move = [](int r, int c) {
    return "\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H";
  };
  codes.colours = [](uint8_t a) { return "\x1b[" + std::to_string(a) + "m"; };
  codes.reset = "\x1b[m";
  codes.hideCursor = "\x1b[?25l";
  codes.showCursor = "\x1b[?25h";
  host::ScreenWriter writer(codes);
  pc::VideoBuffer video;
  writer.Update(video);
  for (size_t i = 0; i + 4 <= size; i += 4) {
    int row = data[i] % 30, col = data[i + 1] % 90;  // some cells off the screen
    video.Set(row, col, {data[i + 2], data[i + 3]});
    video.cursorRow = row;
    video.cursorCol = col;
    video.cursorVisible = data[i + 3] & 1;
    if (data[i] == 0xFF) writer.Resize(data[i + 1] % 30, data[i + 2] % 90);
    writer.Update(video);
  }
  if (writer.Update(video).size() != 0) std::abort();  // nothing left to send
  return 0;
}
