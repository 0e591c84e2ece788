// The console font drawn from code, for a host without console fonts: a 5x7
// ASCII font doubled in height, the box-drawing lines and the blocks.
#include <string_view>

#include "host/text/console_font.h"
#include "host/text/font5x7.h"

namespace host {
namespace {

// Box drawing B3h..DAh: the arms up, down, left, right; 1 single, 2 double.
constexpr std::string_view kBoxArms[40] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",  // B3
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",  // BD
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",  // C7
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",  // D1
};

std::vector<uint8_t> Ascii(char c) {
  std::vector<uint8_t> rows(16, 0);
  const Glyph5x7& glyph = *Ascii5x7(c);
  for (size_t row = 0; row < 7; ++row) {
    // Five columns at pixels 1..5, each row drawn twice: rows 1..14.
    rows[1 + 2 * row] = rows[2 + 2 * row] = static_cast<uint8_t>(glyph[row] << 2);
  }
  return rows;
}

std::vector<uint8_t> Box(std::string_view arms) {
  // Single lines run through column 3 and row 7; double lines are columns
  // 2 and 4, rows 6 and 8.
  std::vector<uint8_t> rows(16, 0);
  const int up = arms[0] - '0', down = arms[1] - '0', left = arms[2] - '0', right = arms[3] - '0';
  auto vertical = [&](int weight, int from, int to) {
    const uint8_t bits = weight == 1 ? 0x10 : weight == 2 ? 0x28 : 0;
    for (int r = from; r <= to; ++r) rows[static_cast<size_t>(r)] |= bits;
  };
  auto horizontal = [&](int weight, uint8_t span) {
    if (weight == 1) rows[7] |= span;
    if (weight == 2) rows[6] |= span, rows[8] |= span;
  };
  vertical(up, 0, 7);
  vertical(down, 7, 15);
  horizontal(left, 0xF8);
  horizontal(right, 0x1F);
  return rows;
}

std::vector<uint8_t> Pattern(uint8_t even, uint8_t odd, int from = 0, int to = 15) {
  std::vector<uint8_t> rows(16, 0);
  for (int r = from; r <= to; ++r) rows[static_cast<size_t>(r)] = r % 2 ? odd : even;
  return rows;
}

}  // namespace

ConsoleFont BuiltinConsoleFont() {
  ConsoleFont font;
  font.source = "built-in font";
  for (int code = 0; code < 256; ++code) {
    auto& glyph = font.glyphs[static_cast<size_t>(code)];
    if (code == 0 || code == 0xFF) {
      glyph.assign(16, 0);
    } else if (code >= 0x20 && code <= 0x7E) {
      glyph = Ascii(static_cast<char>(code));
    } else if (code >= 0xB3 && code <= 0xDA) {
      glyph = Box(kBoxArms[code - 0xB3]);
    } else {
      glyph = MissingGlyph();
    }
  }
  font.glyphs[0xB0] = Pattern(0x88, 0x22);
  font.glyphs[0xB1] = Pattern(0xAA, 0x55);
  font.glyphs[0xB2] = Pattern(0xDD, 0x77);
  font.glyphs[0xDB] = Pattern(0xFF, 0xFF);
  font.glyphs[0xDC] = Pattern(0xFF, 0xFF, 8, 15);
  font.glyphs[0xDD] = Pattern(0xF0, 0xF0);
  font.glyphs[0xDE] = Pattern(0x0F, 0x0F);
  font.glyphs[0xDF] = Pattern(0xFF, 0xFF, 0, 7);
  return font;
}

}  // namespace host
