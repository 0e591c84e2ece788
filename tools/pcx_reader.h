// Reads PCX files two ways: as the format defines them (header honoured), and as the
// demos' loader does, which ignores the header, decodes the bytes from offset 128 up to
// the last 768 into 320-byte rows, stops at 64000 bytes, and takes the last 768 bytes,
// each shifted right by 2, as the palette.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/convert/error.h"
#include "tools/convert/pcx_image.h"

namespace pcxkit {

struct PcxHeader {
  int manufacturer = 0;
  int version = 0;
  int encoding = 0;
  int bits_per_pixel = 0;
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int hdpi = 0, vdpi = 0;
  int planes = 0;
  int bytes_per_line = 0;
  int palette_type = 0;

  int width() const { return xmax - xmin + 1; }
  int height() const { return ymax - ymin + 1; }
};

// Nothing when the file is shorter than a header.
std::optional<PcxHeader> ParseHeader(std::span<const uint8_t> file);

// Decodes a 320x200 picture of one 8-bit plane with its 256-colour palette. Throws
// scaler::Error (ExitCode::kNoInput) saying why in a few words ("not 320x200 pixels").
IndexedImage DecodePcx(std::span<const uint8_t> file);

// What the demos make of a file.
struct DemoView {
  std::vector<uint8_t> surface = std::vector<uint8_t>(kPixelCount);  // 0 where not written
  size_t decoded = 0;         // bytes written into the surface
  size_t dropped = 0;         // decoded bytes that did not fit the surface
  size_t unread = 0;          // data bytes before the palette left when the surface was full
  size_t empty_packets = 0;   // run headers of count 0
  bool palette_read = false;  // false: the file is shorter than 768 bytes (run-time error 100)
  std::array<uint8_t, kPaletteSize> palette6{};  // each component 0..63
};

DemoView ViewAsDemos(std::span<const uint8_t> file);

}  // namespace pcxkit
