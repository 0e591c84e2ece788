/*
 * Turns changed cells into escape sequences and UTF-8 text, appended to the caller's string. Write
 * walks the grid row by row, moves the cursor where it is not already in place, then sends colours
 * and character. The writer's memory of colours and cursor carries over from one call to the next,
 * so the output must reach the terminal complete and in order.
 */
#include "host/terminal/cells.h"

#include <charconv>

namespace host {
namespace {

void AppendNumber(int n, std::string& out) {
  // Room for the longest int, 11 characters with its sign; to_chars adds no terminating zero.
  char digits[12];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end.ptr);
}

// The SGR parameters that make `colour` the foreground (or background).
void AppendColour(TermColour colour, bool background, std::string& out) {
  // The flag is bit 24, above the RGB bits, so black (0) and palette index 0 stay distinct.
  if (colour & kIndexed) {
    const int n = static_cast<int>(colour & 0xFF);
    if (n < 8) {
      AppendNumber((background ? 40 : 30) + n, out);
    } else if (n < 16) {
      // Index 9 gives 91 as foreground, 101 as background.
      AppendNumber((background ? 100 : 90) + n - 8, out);
    } else {
      out += background ? "48;5;" : "38;5;";
      AppendNumber(n, out);
    }
    return;
  }
  out += background ? "48;2;" : "38;2;";
  AppendNumber(static_cast<int>(colour >> 16 & 0xFF), out);
  out += ';';
  AppendNumber(static_cast<int>(colour >> 8 & 0xFF), out);
  out += ';';
  AppendNumber(static_cast<int>(colour & 0xFF), out);
}

}  // namespace

// The lead byte tells the length, and each further byte carries six bits: U+2588 becomes E2 96 88.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  char bytes[4];
  size_t n = 0;
  if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  out.append(bytes, n);
}

void AppendMoveTo(int row, int col, std::string& out) {
  out += "\x1b[";
  AppendNumber(row + 1, out);
  out += ';';
  AppendNumber(col + 1, out);
  out += 'H';
}

void CellWriter::Colours(const Cell& cell, std::string& out) {
  // Until the terminal's colours are known both are sent, whatever fg_ and bg_ hold.
  const bool fg = !known_ || cell.fg != fg_;
  const bool bg = !known_ || cell.bg != bg_;
  if (!fg && !bg) return;
  out += "\x1b[";
  if (fg) AppendColour(cell.fg, false, out);
  if (fg && bg) out += ';';
  if (bg) AppendColour(cell.bg, true, out);
  out += 'm';
  fg_ = cell.fg;
  bg_ = cell.bg;
  known_ = true;
}

void CellWriter::Write(const CellGrid& now, const CellGrid* before, int top, int left,
                       std::string& out) {
  // Cells of grids of different sizes cannot be compared by position, so all are written.
  const bool all = !before || before->cols != now.cols || before->rows != now.rows;
  for (int row = 0; row < now.rows; ++row) {
    for (int col = 0; col < now.cols; ++col) {
      const Cell& cell = now.at(col, row);
      if (!all && cell == before->at(col, row)) continue;
      const int r = top + row, c = left + col;
      if (!cursor_known_ || cursor_row_ != r || cursor_col_ != c) {
        // A short run of unchanged cells is cheaper to write again than
        // to jump over.
        const int gap = c - cursor_col_;
        bool rewrote = false;
        // With the cursor at column 5 and the next change at 8, the gap is 3 and cells 5 to 7 are
        // written again. A cursor left of the grid is excluded, as the loop below would index
        // before the row's first cell.
        if (cursor_known_ && cursor_row_ == r && cursor_col_ >= left && gap > 0 && gap <= 3) {
          rewrote = true;
          for (int k = cursor_col_ - left; k < col; ++k) {
            const Cell& same = now.at(k, row);
            // These cells may differ in colour from the last one written, so each goes through
            // Colours.
            Colours(same, out);
            AppendUtf8(same.ch, out);
          }
        }
        if (!rewrote) AppendMoveTo(r, c, out);
      }
      Colours(cell, out);
      AppendUtf8(cell.ch, out);
      cursor_row_ = r;
      // Counts on each character taking exactly one column.
      cursor_col_ = c + 1;
      cursor_known_ = true;
    }
    // At the last column the cursor stays put (autowrap off): unknown.
    if (cursor_known_ && cursor_row_ == top + row && cursor_col_ >= left + now.cols)
      cursor_known_ = false;
  }
}

}  // namespace host
