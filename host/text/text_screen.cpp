/*
 * Draws a text mode screen as one palette index per pixel. The screen's memory holds two bytes per
 * cell, character then attribute; each cell is drawn on its own from the font's glyph, and the
 * full-screen functions just walk the cells. Colours are left as indices into TextPalette for the
 * caller to resolve.
 */
#include "host/text/text_screen.h"

#include <algorithm>

namespace host {
namespace {

// The standard text colours; mode 13h's first sixteen DAC entries in 8 bits.
constexpr std::array<uint8_t, 48> kTextPalette = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0x00, 0xAA, 0xAA,  // 0-3
    0xAA, 0x00, 0x00, 0xAA, 0x00, 0xAA, 0xAA, 0x55, 0x00, 0xAA, 0xAA, 0xAA,  // 4-7
    0x55, 0x55, 0x55, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0x55, 0xFF, 0xFF,  // 8-11
    0xFF, 0x55, 0x55, 0xFF, 0x55, 0xFF, 0xFF, 0xFF, 0x55, 0xFF, 0xFF, 0xFF,  // 12-15
};

// The characters whose eighth column continues into the ninth.
bool ExtendsRight(uint8_t c) {
  // The line characters B3h to BFh are not included: they reach leftwards or up and down, so
  // nothing has to join on their right.
  return c >= 0xC0 && c <= 0xDF;
}

}  // namespace

const std::array<uint8_t, 48>& TextPalette() {
  return kTextPalette;
}

void RenderTextScreen(const platform::Screen& screen, bool cursor_on, std::vector<uint8_t>& indices,
                      int& width, int& height) {
  RenderTextScreen(screen, cursor_on, TheConsoleFont(), indices, width, height);
}

void RenderTextScreen(const platform::Screen& screen, bool cursor_on, const ConsoleFont& font,
                      std::vector<uint8_t>& indices, int& width, int& height) {
  width = kTextScreenWidth;
  height = kTextScreenHeight;
  // Sized before any cell is drawn, as the cells write through raw pointers. Row 1, column 2
  // starts at 16 * 720 + 18 = 11538.
  indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int row = 0; row < platform::kTextRows; ++row)
    for (int col = 0; col < platform::kTextColumns; ++col)
      RenderTextCell(screen, row, col, cursor_on, font,
                     &indices[static_cast<size_t>(row * kCellHeight * width + col * kCellWidth)],
                     static_cast<size_t>(width));
}

void RenderTextCell(const platform::Screen& screen, int row, int col, bool cursor_on,
                    const ConsoleFont& font, uint8_t* out, size_t pitch) {
  const size_t cell = static_cast<size_t>((row * platform::kTextColumns + col) * 2);
  const uint8_t c = screen.text[cell];
  const uint8_t attr = screen.text[cell + 1];
  // Attribute 1Eh gives foreground 14 on background 1, and so does 9Eh, as bit 7 is masked off.
  const uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  const std::vector<uint8_t>& glyph = font.glyphs[c];
  // A cursor position outside the screen matches no cell and draws nothing.
  const bool cursor = cursor_on && row == screen.cursor_row && col == screen.cursor_col;
  for (int y = 0; y < kCellHeight; ++y, out += pitch) {
    // The cursor covers all nine columns of its rows.
    if (cursor && y >= kCursorFirstRow && y <= kCursorLastRow) {
      std::fill(out, out + kCellWidth, fg);
      continue;
    }
    // Rows beyond the end of a short glyph are drawn as background.
    const uint8_t bits = static_cast<size_t>(y) < glyph.size() ? glyph[static_cast<size_t>(y)] : 0;
    for (int x = 0; x < 8; ++x) out[x] = bits & (0x80 >> x) ? fg : bg;
    out[8] = (bits & 0x01) && ExtendsRight(c) ? fg : bg;
  }
}

}  // namespace host
