// A terminal's screen as cells (a character, a foreground and a background
// colour), and the bytes that bring a terminal from one such screen to the
// next: only the cells that changed, with the fewest colour changes and
// cursor moves the simple way finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// A colour as the terminal is told it: 24-bit RGB (0xRRGGBB), or an index
// of its palette (kIndexed | n: 0..15 the ANSI colours, 16..255 xterm's).
using TermColour = uint32_t;
constexpr TermColour kIndexed = 0x1000000;
constexpr TermColour Indexed(int n) {
  return kIndexed | static_cast<TermColour>(n & 0xFF);
}

struct Cell {
  char32_t ch = U' ';
  TermColour fg = Indexed(7);
  TermColour bg = Indexed(0);
  bool operator==(const Cell&) const = default;
};

struct CellGrid {
  int cols = 0;
  int rows = 0;
  std::vector<Cell> cells;  // row by row

  void Resize(int c, int r) {
    cols = c;
    rows = r;
    cells.assign(static_cast<size_t>(c) * static_cast<size_t>(r), Cell{});
  }
  Cell& at(int col, int row) { return cells[static_cast<size_t>(row * cols + col)]; }
  const Cell& at(int col, int row) const { return cells[static_cast<size_t>(row * cols + col)]; }
};

// Appends `c` as UTF-8.
void AppendUtf8(char32_t c, std::string& out);

// Writes grids to a terminal whose autowrap is off, keeping track of the
// colours and cursor position the terminal has after each write.
class CellWriter {
 public:
  // Appends what brings the terminal from `before` (nullptr: unknown, all
  // cells written) to `now`, drawn with its top left at (top, left), 0-based.
  // Appends nothing when nothing changed.
  void Write(const CellGrid& now, const CellGrid* before, int top, int left, std::string& out);
  // The terminal's colours or cursor were changed behind the writer's back.
  void Forget() {
    known_ = false;
    cursor_known_ = false;
  }
  // The cursor was moved to (row, col) by its user.
  void CursorAt(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
    cursor_known_ = true;
  }

 private:
  void Colours(const Cell& cell, std::string& out);
  bool known_ = false;
  TermColour fg_ = 0, bg_ = 0;
  bool cursor_known_ = false;
  int cursor_row_ = 0, cursor_col_ = 0;
};

// "ESC [ row ; col H" for 0-based row and column.
void AppendMoveTo(int row, int col, std::string& out);

}  // namespace host
