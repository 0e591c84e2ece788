// Fetching texels and drawing the texture reduced into a box.
#include "MCGA/MCGA.h"
#include "demos/scaler.h"

namespace {

const uint8_t* TextureBytes() { return platform::TheMemory().Ptr(Tex.seg, Tex.ofs); }

}  // namespace

uint8_t GetTexel(uint16_t i, uint16_t j) {
  const uint16_t offset = static_cast<uint16_t>(200 * i + j - 201);
  if (offset >= 64000) return 0;
  return TextureBytes()[offset];
}

void DrawScaledReference(uint16_t XScale, uint16_t YScale, uint16_t XStep, uint16_t YStep,
                         int16_t MidX, int16_t MidY) {
  // The counters run 1 to 320 and 1 to 200 at most; an int keeps a loop up
  // to 65535 from running forever.
  for (int Y = 1; Y <= YScale; ++Y) {
    for (int X = 1; X <= XScale; ++X) {
      PutPixel(static_cast<int16_t>(X + MidX), static_cast<int16_t>(Y + MidY),
               GetTexel(static_cast<uint16_t>(XStep * X), static_cast<uint16_t>(YStep * Y)),
               VirAddr);
    }
  }
}

void DrawScaled(uint16_t XScale, uint16_t YScale, uint16_t XStep, uint16_t YStep, int16_t MidX,
                int16_t MidY) {
  DrawScaledReference(XScale, YScale, XStep, YStep, MidX, MidY);
}
