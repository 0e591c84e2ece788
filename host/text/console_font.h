// The console font: 256 glyphs of 8x16 pixels in code page 437 order, as the
// VGA's ROM font draws text mode. It is read at run time from the Linux
// console fonts (PSF) of Debian's console-setup-linux, each CP437 code looked
// up by its Unicode code point; SCALER_CONSOLE_FONT=path picks another 8x16
// PSF font. Without a usable font file a built-in font drawn from code
// stands in (blocky but readable), with a one-line note saying so.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct ConsoleFont {
  int width = 8;
  int height = 16;
  // One byte per row, bit 7 = leftmost pixel, CP437 order.
  std::array<std::vector<uint8_t>, 256> glyphs;
  std::string source;  // where the glyphs came from, for messages
  // What gave way in loading it, one line: the built-in font standing in, or
  // a SCALER_CONSOLE_FONT that could not be used; empty when nothing did.
  std::string note;
};

// Loads the console font once; when none can be read, the built-in fallback
// with its note.
const ConsoleFont& TheConsoleFont();

// The Unicode code point CP437 draws for `code` (0 for the blank NUL).
char32_t Cp437ToUnicode(uint8_t code);

// The console-setup fonts tried in order: the VGA ones with IBM double
// lines, blocks and the CP437 symbols first.
std::vector<std::filesystem::path> DefaultConsoleFontPaths();

// Builds the font from the 8x16 PSF fonts among `paths` that can be read:
// each code from the first of them that has its glyph, a hollow box where
// none has it. With none readable: the built-in font, and its note saying why.
ConsoleFont LoadConsoleFont(const std::vector<std::filesystem::path>& paths);

// The glyph drawn for a code no font has: a hollow box.
std::vector<uint8_t> MissingGlyph();

// The font drawn from code: 5x7 ASCII, the box-drawing lines and blocks.
ConsoleFont BuiltinConsoleFont();

}  // namespace host
