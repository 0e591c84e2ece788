// Reduces a 320x200 picture to a palette with libimagequant, for the VGA's 6 bits a
// component: the palette is stored as 8-bit components whose top 6 bits are what the
// VGA shows.
#pragma once

#include <memory>

#include "tools/convert/image_loader.h"
#include "tools/convert/pcx_image.h"

namespace pcxkit {

class Quantizer {
 public:
  // Chooses a palette of at most max_colours (2..256) for screen, a 320x200 picture.
  Quantizer(const RgbaImage& screen, int max_colours);
  ~Quantizer();
  Quantizer(const Quantizer&) = delete;
  Quantizer& operator=(const Quantizer&) = delete;

  // Maps the picture onto the palette; dithering from 0 (none) to 1 (full).
  IndexedImage Remap(float dithering);
  int colours() const;

 private:
  struct Handles;
  std::unique_ptr<Handles> liq_;
};

}  // namespace pcxkit
