// Writes a 320x200 256-colour PCX file: the 128-byte header, run-length encoded lines,
// the marker byte 12 and the 768-byte palette.
//
// Encoding rules: a run never crosses a line; a run holds 1 to 63 pixels; a byte of 192
// or more is always written as a run (a lone such byte would be read as a run header).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/convert/pcx_image.h"

namespace pcxkit {

std::array<uint8_t, kHeaderSize> MakeHeader();

// Appends one encoded line to out.
void EncodeLine(std::span<const uint8_t> line, std::vector<uint8_t>& out);

std::vector<uint8_t> EncodePcx(const IndexedImage& image);

// Renumbers the colours so that those whose pixels stand alone most often get indices
// below 192, where a lone pixel costs one byte instead of two. Unused colours go last;
// colour 0, the background the programs clear to, keeps its index. The picture shown
// stays the same.
void OrderPaletteForRle(IndexedImage& image);

}  // namespace pcxkit
