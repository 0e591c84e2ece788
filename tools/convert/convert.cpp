/*
 * Fits a picture to the screen and encodes it as PCX, giving up quality step by step until the
 * file is small enough. Both entry points produce a fitted screen, one from pixels in memory and
 * one by decoding a file, and hand it to ConvertScreen. That walks a list of colour counts and
 * dithering levels, best first, and returns the first result within the limit.
 */
#include "tools/convert/convert.h"

#include <memory>
#include <stdexcept>

#include "tools/convert/pcx_writer.h"
#include "tools/convert/quantize.h"

namespace pcxkit {
namespace {

std::string Describe(int colours, float dithering) {
  const char* level = dithering >= 1.0f ? "full" : dithering > 0.0f ? "half" : "no";
  return std::to_string(colours) + " colours with " + level + " dithering";
}

Converted ConvertScreen(const RgbaImage& screen, const ConvertOptions& options) {
  const float full = options.dither ? 1.0f : 0.0f;
  struct Try {
    int colours;
    float dithering;
  };
  std::vector<Try> tries = {{256, full}};
  // Without dithering the first try already has level 0, so lower levels would only repeat it.
  if (options.dither) tries.insert(tries.end(), {{256, 0.5f}, {256, 0.0f}});
  for (int colours = 240; colours >= 192; colours -= 16) tries.push_back({colours, full});

  Converted out;
  std::unique_ptr<Quantizer> quantizer;
  int quantized_for = 0;
  for (size_t i = 0; i < tries.size(); ++i) {
    const Try& t = tries[i];
    // Tries with the same requested count share one quantizer, so the three at 256 colours differ
    // only in the remapping.
    if (quantized_for != t.colours) {
      quantizer = std::make_unique<Quantizer>(screen, t.colours);
      quantized_for = t.colours;
    }
    out.image = quantizer->Remap(t.dithering);
    // Must come before encoding, since it changes the image that EncodePcx turns into bytes.
    OrderPaletteForRle(out.image);
    out.pcx = EncodePcx(out.image);
    out.colours = quantizer->colours();
    out.dithering = t.dithering;
    if (out.pcx.size() <= kMaxFileSize) {
      // A first try that fits leaves the notes empty.
      if (i > 0)
        out.notes.push_back("used " + Describe(out.colours, t.dithering) + ": " +
                            std::to_string(out.pcx.size()) + " bytes");
      return out;
    }
    if (i + 1 < tries.size())
      out.notes.push_back(Describe(out.colours, t.dithering) + " take " +
                          std::to_string(out.pcx.size()) + " bytes, more than 65535; trying " +
                          Describe(tries[i + 1].colours, tries[i + 1].dithering));
  }
  // Unreachable: 192 colours need at most 128 + 64000 + 769 bytes.
  throw std::logic_error("picture does not fit in 65535 bytes");
}

}  // namespace

Converted ConvertForDemos(const RgbaImage& source, const ConvertOptions& options) {
  return ConvertScreen(FitToScreen(source, options.fit), options);
}

Converted ConvertPicture(std::span<const uint8_t> file, const ConvertOptions& options) {
  ScreenFitter fitter(options.fit);
  // The decoder passes the picture's size to the callback to learn the scale needed, and fills the
  // fitter; Screen() is read only afterwards.
  DecodeImage(file, fitter, [&options](int width, int height) {
    return ScaleNeeded(width, height, options.fit);
  });
  return ConvertScreen(fitter.Screen(), options);
}

}  // namespace pcxkit
