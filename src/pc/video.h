#pragma once
// The PC's 80 x 25 colour text display: one code page 437 character and one
// attribute byte per cell, plus the hardware cursor.

#include <array>
#include <cstdint>
#include <string>

namespace pc {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class VideoBuffer {
 public:
  using Screen = std::array<std::array<Cell, kCols>, kRows>;

  VideoBuffer() { Clear(); }

  void Clear(Cell fill = Cell{});

  // Cells outside the screen read as a blank and ignore writes, the way a
  // window clipped at the screen edge would.
  Cell Get(int row, int col) const;
  void Set(int row, int col, Cell cell);
  void SetAttr(int row, int col, uint8_t attr);

  const Screen& cells() const { return cells_; }
  Screen& cells() { return cells_; }

  // Hardware cursor: position, visibility and shape (start and end scan
  // lines as the BIOS keeps them, 0x0607 being the usual underline).
  int cursorRow = 0;
  int cursorCol = 0;
  bool cursorVisible = true;
  uint16_t cursorShape = 0x0607;

  // One screen row as text (characters only), for tests and logs.
  std::string RowText(int row) const;

 private:
  Screen cells_;
};

}  // namespace pc
