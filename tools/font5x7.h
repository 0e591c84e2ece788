// A 5x7 bitmap font for labels on the generated pictures: digits, capitals (small
// letters are drawn as capitals, except x) and some punctuation.
#pragma once

#include <array>
#include <cstdint>

namespace pcxkit {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;

// Seven rows, bit 4 the leftmost pixel. Unknown characters are drawn as a box.
const std::array<uint8_t, kGlyphHeight>& Glyph(char c);

}  // namespace pcxkit
