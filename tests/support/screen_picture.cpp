/*
 * Turns a rectangle of the video buffer into text pictures for tests to compare whole. PictureText
 * gathers each row's character bytes and converts them from CP437 to UTF-8 one row at a time.
 * PictureAttrs gives each distinct attribute a letter in order of first appearance and adds a
 * legend of their hex values. WindowRegion turns a window's bounds into a Region.
 */
#include "support/screen_picture.h"

#include <cstdio>
#include <map>

#include "codec/cp437.h"

namespace testing_pc {

Region WindowRegion(const kit::Window& window) {
  return {window.top, window.left, window.bottom, window.right};
}

std::string PictureText(const pc::VideoBuffer& screen, Region region) {
  std::string picture;
  for (int row = region.top; row <= region.bottom; ++row) {
    std::string bytes;
    for (int col = region.left; col <= region.right; ++col) {
      // The row's bytes are converted together, so one character may become several UTF-8 bytes
      // without mixing rows.
      bytes.push_back(static_cast<char>(screen.Get(row, col).ch));
    }
    picture += codec::Cp437ToUtf8(bytes) + "\n";
  }
  return picture;
}

std::string PictureAttrs(const pc::VideoBuffer& screen, Region region) {
  std::map<uint8_t, char> letters;
  std::string legend;
  std::string picture;
  for (int row = region.top; row <= region.bottom; ++row) {
    for (int col = region.left; col <= region.right; ++col) {
      uint8_t attr = screen.Get(row, col).attr;
      // emplace inserts only an attribute not seen before. Example: attributes 1F, 1F, 74 give
      // "aab" and the legend "a=1F b=74".
      auto [at, fresh] = letters.emplace(attr, static_cast<char>('a' + letters.size()));
      if (fresh) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%c=%02X", at->second, attr);
        legend += (legend.empty() ? "" : " ") + std::string(entry);
      }
      picture.push_back(at->second);
    }
    picture.push_back('\n');
  }
  return picture + legend + "\n";
}

}  // namespace testing_pc
