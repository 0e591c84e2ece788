#include "host/terminal/text_cells.h"

#include "host/text/console_font.h"
#include "host/text/text_screen.h"

namespace host {

TermColour VgaColour(int vga, TermColours colours) {
  if (colours == TermColours::kTrue) {
    const auto& palette = TextPalette();
    const size_t at = static_cast<size_t>(vga & 0x0F) * 3;
    return static_cast<TermColour>(palette[at] << 16 | palette[at + 1] << 8 | palette[at + 2]);
  }
  // The VGA's order is blue, green, red in the low bits; ANSI's is red,
  // green, blue. Intensity is the bright half of both.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return Indexed(kAnsi[vga & 7] + (vga & 8));
}

void TextToCells(const platform::Screen& screen, TermColours colours, CellGrid& grid) {
  grid.Resize(platform::kTextColumns, platform::kTextRows);
  for (int row = 0; row < platform::kTextRows; ++row) {
    for (int col = 0; col < platform::kTextColumns; ++col) {
      const size_t at = static_cast<size_t>(row * platform::kTextColumns + col) * 2;
      const uint8_t attr = screen.text[at + 1];
      const char32_t ch = Cp437ToUnicode(screen.text[at]);
      Cell& cell = grid.at(col, row);
      cell.ch = ch == 0 ? U' ' : ch;
      cell.fg = VgaColour(attr & 0x0F, colours);
      cell.bg = VgaColour((attr >> 4) & 0x07, colours);
    }
  }
}

}  // namespace host
