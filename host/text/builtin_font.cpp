// The console font drawn from code, for a host without console fonts: a 5x7
// ASCII font doubled in height, the box-drawing lines and the blocks.
#include <string_view>

#include "host/text/console_font.h"

namespace host {
namespace {

// ASCII 20h..7Eh, seven rows of five pixels each (bit 4 leftmost), in hex.
constexpr std::string_view kAscii5x7[95] = {
    "00000000000000", "04040404040004", "0A0A0A00000000", "0A0A1F0A1F0A0A",  //  !"#
    "040F140E051E04", "18190204081303", "0C12140815120D", "0C040800000000",  // $%&'
    "02040808080402", "08040202020408", "0004150E150400", "0004041F040400",  // ()*+
    "00000000000C04", "0000001F000000", "00000000000C0C", "00010204081000",  // ,-./
    "0E11131519110E", "040C040404040E", "0E11010204081F", "1F02040201110E",  // 0123
    "02060A121F0202", "1F101E0101110E", "0608101E11110E", "1F010204080808",  // 4567
    "0E11110E11110E", "0E11110F01020C", "000C0C000C0C00", "000C0C000C0408",  // 89:;
    "02040810080402", "00001F001F0000", "08040201020408", "0E110102040004",  // <=>?
    "0E11010D15150E", "0E1111111F1111", "1E11111E11111E", "0E11101010110E",  // @ABC
    "1C12111111121C", "1F10101E10101F", "1F10101E101010", "0E11101711110F",  // DEFG
    "1111111F111111", "0E04040404040E", "0702020202120C", "11121418141211",  // HIJK
    "1010101010101F", "111B1515111111", "11111915131111", "0E11111111110E",  // LMNO
    "1E11111E101010", "0E11111115120D", "1E11111E141211", "0F10100E01011E",  // PQRS
    "1F040404040404", "1111111111110E", "11111111110A04", "1111111515150A",  // TUVW
    "11110A040A1111", "1111110A040404", "1F01020408101F", "0E08080808080E",  // XYZ[
    "00100804020100", "0E02020202020E", "040A1100000000", "0000000000001F",  // \]^_
    "08040200000000", "00000E010F110F", "1010161911111E", "00000E1010110E",  // `abc
    "01010D1311110F", "00000E111F100E", "0609081C080808", "000F11110F010E",  // defg
    "10101619111111", "04000C0404040E", "0200060202120C", "10101214181412",  // hijk
    "0C04040404040E", "00001A15151111", "00001619111111", "00000E1111110E",  // lmno
    "00001E111E1010", "00000D130F0101", "00001619101010", "00000E100E011E",  // pqrs
    "08081C08080906", "0000111111130D", "00001111110A04", "0000111115150A",  // tuvw
    "0000110A040A11", "000011110F010E", "00001F0204081F", "02040408040402",  // xyz{
    "04040404040404", "08040402040408", "00000815020000",                    // |}~
};

// Box drawing B3h..DAh: the arms up, down, left, right; 1 single, 2 double.
constexpr std::string_view kBoxArms[40] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",  // B3
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",  // BD
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",  // C7
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",  // D1
};

int Hex(char c) {
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

std::vector<uint8_t> Ascii(int index) {
  std::vector<uint8_t> rows(16, 0);
  std::string_view hex = kAscii5x7[index];
  for (size_t row = 0; row < 7; ++row) {
    const int bits = Hex(hex[2 * row]) << 4 | Hex(hex[2 * row + 1]);
    // Five columns at pixels 1..5, each row drawn twice: rows 1..14.
    rows[1 + 2 * row] = rows[2 + 2 * row] = static_cast<uint8_t>(bits << 2);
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
      glyph = Ascii(code - 0x20);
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
