// The labels' font on the generated pictures: the 5x7 ASCII font of the
// host's built-in console font, small letters drawn as capitals except x.
#pragma once

#include <array>
#include <cstdint>

namespace pcxkit {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;

// Seven rows, bit 4 the leftmost pixel. Characters outside ASCII are drawn as a box.
const std::array<uint8_t, kGlyphHeight>& Glyph(char c);

}  // namespace pcxkit
