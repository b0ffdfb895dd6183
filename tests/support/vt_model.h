#pragma once
// A small terminal model for tests of what the screen writer sends.

#include <algorithm>
#include <string>
#include <vector>

namespace testing_pc {

// A small model of a VT-style terminal for the codes the writer sends: cursor
// address, moves along the row, carriage return and line feed, the wrap state
// after the last column, repeat, and the colour attributes. Anything else is
// recorded as unknown, so an unexpected code fails the test.
struct VtModel {
  struct Cell {
    std::string glyph = " ";
    int fg = 7, bg = 0;
    bool bold = false, reverse = false;
    bool operator==(const Cell&) const = default;
  };
  // A terminal of the given size (at least one cell).
  explicit VtModel(int rowCount = 25, int colCount = 80)
      : rows(std::max(1, rowCount)),
        cols(std::max(1, colCount)),
        cells(static_cast<size_t>(rows), std::vector<Cell>(static_cast<size_t>(cols))) {}
  int rows, cols;
  std::vector<std::vector<Cell>> cells;
  int row = 0, col = 0;
  bool wrapPending = false;
  int fg = 7, bg = 0;
  bool bold = false, reverse = false;
  std::string last = " ";
  std::vector<std::string> unknown;

  void Print(const std::string& glyph) {
    if (wrapPending) {
      wrapPending = false;
      col = 0;
      if (row < rows - 1) ++row;
    }
    cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = {glyph, fg, bg, bold, reverse};
    last = glyph;
    if (col == cols - 1) {
      wrapPending = true;
    } else {
      ++col;
    }
  }

  void Sgr(const std::vector<int>& params) {
    for (int p : params) {
      if (p == 0) {
        fg = 7;
        bg = 0;
        bold = reverse = false;
      } else if (p == 1) {
        bold = true;
      } else if (p == 7) {
        reverse = true;
      } else if (p >= 30 && p <= 37) {
        fg = p - 30;
      } else if (p >= 90 && p <= 97) {
        fg = p - 90 + 8;
      } else if (p >= 40 && p <= 47) {
        bg = p - 40;
      } else {
        unknown.push_back("SGR " + std::to_string(p));
      }
    }
  }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        bool priv = j < bytes.size() && bytes[j] == '?';
        if (priv) ++j;
        std::vector<int> params{0};
        bool given = false;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
          if (bytes[j] == ';') {
            params.push_back(0);
          } else {
            params.back() = params.back() * 10 + (bytes[j] - '0');
            given = true;
          }
          ++j;
        }
        char final = j < bytes.size() ? bytes[j] : '\0';
        int n = params[0] == 0 ? 1 : params[0];
        if (priv) {
          // cursor visibility and shape
        } else if (final == 'H') {
          row = std::min(rows, n) - 1;
          col = std::min(cols, params.size() > 1 && params[1] > 0 ? params[1] : 1) - 1;
          wrapPending = false;
        } else if (final == 'C') {
          col = std::min(cols - 1, col + n);
          wrapPending = false;
        } else if (final == 'G') {
          col = std::min(cols, n) - 1;
          wrapPending = false;
        } else if (final == 'b') {
          // Terminals repeat a one-byte character; tmux no other.
          if (last.size() != 1) unknown.push_back("repeat after '" + last + "'");
          for (int k = 0; k < n; ++k) Print(last);
        } else if (final == 'm') {
          Sgr(given ? params : std::vector<int>{0});
        } else if (final == 'h' || final == 'l') {
          // modes ncurses may touch; the writer sends none
        } else {
          unknown.push_back(bytes.substr(i, j + 1 - i));
        }
        i = j + 1;
      } else if (b == 0x1B && i + 2 < bytes.size() &&
                 (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
        i += 3;  // character set selection
      } else if (b == 0x0F || b == 0x0E) {
        ++i;
      } else if (b == '\r') {
        col = 0;
        wrapPending = false;
        ++i;
      } else if (b == '\n') {
        if (row < rows - 1) ++row;
        wrapPending = false;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        unknown.push_back("control " + std::to_string(b));
        ++i;
      } else {
        size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Print(bytes.substr(i, len));
        i += len;
      }
    }
  }
};

}  // namespace testing_pc
