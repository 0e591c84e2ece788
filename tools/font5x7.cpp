/*
 * Folds small letters to capitals, then looks them up in the host's font, with a box for what it
 * lacks.
 */
#include "tools/font5x7.h"

#include "host/text/font5x7.h"

namespace pcxkit {
namespace {

using Rows = std::array<uint8_t, kGlyphHeight>;

// 0x1F sets all five columns, 0x11 just the outer two.
constexpr Rows kBox = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

}  // namespace

const Rows& Glyph(char c) {
  if (c >= 'a' && c <= 'z' && c != 'x') c = static_cast<char>(c - 'a' + 'A');
  const host::Glyph5x7* glyph = host::Ascii5x7(c);
  return glyph ? *glyph : kBox;
}

}  // namespace pcxkit
