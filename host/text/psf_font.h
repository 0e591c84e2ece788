// PC Screen Font files (PSF1 and PSF2, plain or gzip-compressed), the format
// of the Linux console fonts: glyph bitmaps and the table of the Unicode code
// points each glyph stands for. Parsing checks every size and offset against
// the data, so a damaged or hostile file is refused, never read past.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/exit_codes.h"

namespace host {

struct PsfFont {
  int width = 0;
  int height = 0;
  int bytes_per_row = 0;  // (width + 7) / 8; bit 7 of a row's first byte is the leftmost pixel
  std::vector<std::vector<uint8_t>> glyphs;   // height * bytes_per_row bytes each
  std::unordered_map<char32_t, int> unicode;  // code point -> glyph (first glyph wins)
};

// Refuses files larger than this once decompressed.
constexpr size_t kMaxPsfBytes = 8u << 20;

// Parses a whole PSF file; throws scaler::Error (ExitCode::kNoInput) saying
// in one line what is wrong with it ("truncated PSF1 header").
PsfFont ParsePsf(std::span<const uint8_t> data);
// Reads a PSF file, gzip-compressed or not, and parses it; throws as
// ParsePsf does, or with "cannot open it: REASON" and the like.
PsfFont ReadPsf(const std::filesystem::path& path);

}  // namespace host
