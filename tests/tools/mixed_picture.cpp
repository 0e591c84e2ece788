/*
 * Makes a test picture that depends on the seed alone: 256 generated colours, then three bands of
 * rows that each strain run-length coding differently.
 */
#include "tests/tools/mixed_picture.h"

namespace testing_support {

pcxkit::IndexedImage MixedPicture(uint32_t seed) {
  pcxkit::IndexedImage image;
  uint32_t s = seed;
  const auto next = [&s]() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  for (int i = 0; i < 256; ++i)
    image.SetColour(i, static_cast<uint8_t>(next()), static_cast<uint8_t>(next()),
                    static_cast<uint8_t>(next()));
  for (int y = 0; y < pcxkit::kHeight; ++y)
    for (int x = 0; x < pcxkit::kWidth; ++x) {
      // The top rows hold 192 to 211, values a PCX file cannot store as plain bytes. The lowest
      // band has runs of 1 + y % 70 pixels: 1 at y = 140, 70 at y = 139, which is more than the 63
      // one PCX packet can hold.
      uint8_t v;
      if (y < 20)
        v = static_cast<uint8_t>(192 + y);  // whole rows of one colour
      else if (y < 100)
        v = static_cast<uint8_t>(next());  // mostly lone pixels
      else
        v = static_cast<uint8_t>((x / (1 + y % 70)) * 37 + y);  // runs of many lengths
      image.at(x, y) = v;
    }
  return image;
}

}  // namespace testing_support
