#include "tools/convert/quantize.h"

#include <libimagequant.h>
#ifdef PCXKIT_OPENMP
#include <omp.h>
#endif

#include <string>
#include <utility>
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

// Colour 0 is the background the programs clear the screen to: it is made
// the palette's black entry (the fixed colour, or an unused entry), and the
// colour that was there takes that entry's index.
void MoveBlackToColourZero(IndexedImage& image, int count) {
  int black = -1;
  for (int i = 0; i < 256 && black < 0; ++i)
    if (image.palette[3 * i] == 0 && image.palette[3 * i + 1] == 0 && image.palette[3 * i + 2] == 0)
      black = i;
  if (black < 0) {  // not expected: libimagequant keeps fixed colours
    black = count < 256 ? count : 0;
    image.SetColour(black, 0, 0, 0);
  }
  if (black == 0) return;
  for (int k = 0; k < 3; ++k) std::swap(image.palette[k], image.palette[3 * black + k]);
  const auto b = static_cast<uint8_t>(black);
  for (uint8_t& p : image.pixels) p = p == 0 ? b : p == b ? 0 : p;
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
  if (!liq_->attr) throw scaler::Error(scaler::ExitCode::kNoInput, "cannot start libimagequant");
  liq_set_max_colors(liq_->attr, max_colours);
  // The picture as the VGA can show it. Left finer, dithering would try to make up for
  // the difference and sprinkle other colours over flat areas.
  liq_->rgba = screen.rgba;
  for (size_t i = 0; i < liq_->rgba.size(); ++i)
    if (i % 4 != 3) liq_->rgba[i] = OnVga(liq_->rgba[i]);
  liq_->image =
      liq_image_create_rgba(liq_->attr, liq_->rgba.data(), screen.width, screen.height, 0);
  if (!liq_->image)
    throw scaler::Error(scaler::ExitCode::kNoInput, "libimagequant refused the picture");
  // Black is always in the palette: it becomes colour 0 (Remap).
  if (liq_image_add_fixed_color(liq_->image, liq_color{0, 0, 0, 255}) != LIQ_OK)
    throw scaler::Error(scaler::ExitCode::kNoInput, "libimagequant refused the background colour");
  const liq_error err = liq_image_quantize(liq_->image, liq_->attr, &liq_->result);
  if (err != LIQ_OK)
    throw scaler::Error(scaler::ExitCode::kNoInput,
                        "libimagequant failed (error " + std::to_string(err) + ")");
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
  if (err != LIQ_OK)
    throw scaler::Error(scaler::ExitCode::kNoInput,
                        "libimagequant failed (error " + std::to_string(err) + ")");
  const liq_palette* palette = liq_get_palette(liq_->result);
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    out.SetColour(static_cast<int>(i), OnVga(c.r), OnVga(c.g), OnVga(c.b));
  }
  MoveBlackToColourZero(out, static_cast<int>(palette->count));
  return out;
}

}  // namespace pcxkit
