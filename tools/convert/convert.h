// Turns any picture into one the demos can show whole: fitted to 320x200, reduced to
// 256 colours, encoded as PCX in at most 65535 bytes. Colour 0 is black, the
// background the programs clear the screen to; the other 255 carry the picture.
//
// If the encoded picture is too large (dithering breaks up runs, and a lone pixel of
// colour 192 or more takes two bytes), it tries half dithering, then none, then 240, 224,
// 208 and 192 colours at the dithering asked for. With 192 colours every pixel takes at
// most one byte, so the last try always fits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/convert/fit.h"
#include "tools/convert/image_loader.h"
#include "tools/convert/pcx_image.h"

namespace pcxkit {

struct ConvertOptions {
  FitMode fit = FitMode::kFit;
  bool dither = true;
};

struct Converted {
  IndexedImage image;              // what the file holds: indices and 8-bit palette
  std::vector<uint8_t> pcx;        // the file, at most kMaxFileSize bytes
  int colours = 0;                 // palette entries in use
  float dithering = 0;             // the level that was used
  std::vector<std::string> notes;  // what had to give way to fit, for the user
};

Converted ConvertForDemos(const RgbaImage& source, const ConvertOptions& options);

// The same from a PNG, JPEG, GIF or WebP file: decoded row by row into the
// screen, a JPEG at the smallest scale the screen allows. Throws Error when
// the file cannot be decoded (image_loader.h).
Converted ConvertPicture(std::span<const uint8_t> file, const ConvertOptions& options);

}  // namespace pcxkit
