#include "tools/convert/quantize.h"

#include <libimagequant.h>
#ifdef PCXKIT_OPENMP
#include <omp.h>
#endif

#include <string>
#include <vector>

#include "tools/convert/error.h"

namespace pcxkit {

namespace {

// The nearest colour component the VGA shows, as 8 bits.
uint8_t OnVga(int v) {
  return From6Bit((v * 63 + 127) / 255);
}

// libimagequant runs its loops on OpenMP threads. For a 320x200 screen they
// save nothing, and between its parallel loops they spin, costing several
// times the wall time in processor time: keep its loops on the calling
// thread. (OMP_WAIT_POLICY cannot be set from here: the OpenMP runtime reads
// it when it is loaded, before main.)
void KeepOnOneThread() {
#ifdef PCXKIT_OPENMP
  omp_set_num_threads(1);
#endif
}

}  // namespace

struct Quantizer::Handles {
  std::vector<uint8_t> rgba;
  liq_attr* attr = nullptr;
  liq_image* image = nullptr;
  liq_result* result = nullptr;
  ~Handles() {
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    if (attr) liq_attr_destroy(attr);
  }
};

Quantizer::Quantizer(const RgbaImage& screen, int max_colours) : liq_(std::make_unique<Handles>()) {
  KeepOnOneThread();
  liq_->attr = liq_attr_create();
  if (!liq_->attr) throw Error("cannot start libimagequant");
  liq_set_max_colors(liq_->attr, max_colours);
  // The picture as the VGA can show it. Left finer, dithering would try to make up for
  // the difference and sprinkle other colours over flat areas.
  liq_->rgba = screen.rgba;
  for (size_t i = 0; i < liq_->rgba.size(); ++i)
    if (i % 4 != 3) liq_->rgba[i] = OnVga(liq_->rgba[i]);
  liq_->image =
      liq_image_create_rgba(liq_->attr, liq_->rgba.data(), screen.width, screen.height, 0);
  if (!liq_->image) throw Error("libimagequant refused the picture");
  const liq_error err = liq_image_quantize(liq_->image, liq_->attr, &liq_->result);
  if (err != LIQ_OK) throw Error("libimagequant failed (error " + std::to_string(err) + ")");
}

Quantizer::~Quantizer() = default;

int Quantizer::colours() const {
  return static_cast<int>(liq_get_palette(liq_->result)->count);
}

IndexedImage Quantizer::Remap(float dithering) {
  liq_set_dithering_level(liq_->result, dithering);
  IndexedImage out;
  const liq_error err =
      liq_write_remapped_image(liq_->result, liq_->image, out.pixels.data(), out.pixels.size());
  if (err != LIQ_OK) throw Error("libimagequant failed (error " + std::to_string(err) + ")");
  const liq_palette* palette = liq_get_palette(liq_->result);
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    out.SetColour(static_cast<int>(i), OnVga(c.r), OnVga(c.g), OnVga(c.b));
  }
  return out;
}

}  // namespace pcxkit
