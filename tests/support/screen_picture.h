#pragma once
// A piece of the virtual PC's screen as a picture a test can compare whole:
// the characters as UTF-8 rows (code page 437 drawn as a terminal shows it)
// and the attributes as a map of the same shape, one letter per distinct
// attribute, with a legend. A dialog or form test writes the expected
// picture as a raw string and sees every misplaced character or colour.

#include <string>
#include <string_view>

#include "kit/window_stack.h"
#include "pc/video.h"

namespace testing_pc {

// Rows top..bottom and columns left..right of the screen, both included.
struct Region {
  int top = 0, left = 0, bottom = pc::kRows - 1, right = pc::kCols - 1;
};

// A window's area, its frame included and its shadow not.
Region WindowRegion(const kit::Window& window);

// The characters, one line per row, each line ending in '\n'.
std::string PictureText(const pc::VideoBuffer& screen, Region region);

// The attributes, one line per row: the first attribute met (reading row by
// row) is 'a', the next new one 'b', and so on; then a legend line such as
// "a=1F b=1E c=74".
std::string PictureAttrs(const pc::VideoBuffer& screen, Region region);

// An expected picture written as a raw string that starts on the line after
// R"( so that its rows line up in the source: the first newline is dropped.
inline std::string Rows(std::string_view raw) {
  if (!raw.empty() && raw.front() == '\n') raw.remove_prefix(1);
  return std::string(raw);
}

}  // namespace testing_pc
