// Text mode as the VGA draws it: 80x25 cells of 9x16 pixels (720x400), each
// cell's character in the console font, coloured by its attribute from the
// sixteen text colours. The ninth column of a cell is blank, except that the
// line characters C0h..DFh repeat their eighth column there so that lines
// join. Attribute: foreground in the low nibble, background in bits 4-6;
// bit 7 (blink) is left out, so blinking text shows steadily.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/text/console_font.h"
#include "platform/screen.h"

namespace host {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kTextScreenWidth = platform::kTextColumns * kCellWidth;  // 720
constexpr int kTextScreenHeight = platform::kTextRows * kCellHeight;   // 400
// The cursor: these rows of its cell, in the cell's foreground colour.
constexpr int kCursorFirstRow = 14;
constexpr int kCursorLastRow = 15;

// The 16-colour text palette, 8-bit RGB (00,00,00; 00,00,AA; ... FF,FF,FF).
const std::array<uint8_t, 48>& TextPalette();

// Renders the text screen into palette indices 0..15, 720x400, in the
// console font. cursor_on draws the cursor at the screen's cursor position.
void RenderTextScreen(const platform::Screen& screen, bool cursor_on, std::vector<uint8_t>& indices,
                      int& width, int& height);
// The same in a given font.
void RenderTextScreen(const platform::Screen& screen, bool cursor_on, const ConsoleFont& font,
                      std::vector<uint8_t>& indices, int& width, int& height);
// One cell of it, 9x16 indices into `out`, its rows `pitch` bytes apart.
void RenderTextCell(const platform::Screen& screen, int row, int col, bool cursor_on,
                    const ConsoleFont& font, uint8_t* out, size_t pitch);

}  // namespace host
