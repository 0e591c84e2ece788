// Text mode in a terminal: the 80x25 cells, code page 437 as the Unicode
// characters it draws, the attribute's colours as the 16 VGA colours in
// 24-bit colour or as the terminal's 16 ANSI colours. Blinking shows
// steadily, as in the window.
#pragma once

#include "host/terminal/cells.h"
#include "host/terminal/term_caps.h"
#include "platform/screen.h"

namespace host {

// VGA text colour 0..15 as the terminal is told it.
TermColour VgaColour(int vga, TermColours colours);

void TextToCells(const platform::Screen& screen, TermColours colours, CellGrid& grid);

}  // namespace host
