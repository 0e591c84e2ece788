/*
 * Converts the emulated screen to 32-bit pixels by looking each colour index up in a table: 256
 * DAC entries in graphics, sixteen colours in text. DrawPicture fills a whole Picture, and
 * DrawCursor later patches one cell of that same Picture in place, so it relies on the earlier
 * full draw. ScalePicture only reads a Picture and blends it into packed RGB bytes.
 */
#include "host/view/screen_picture.h"

#include <algorithm>
#include <array>

#include "host/frames.h"
#include "host/text/text_screen.h"
#include "host/view/picture_scaler.h"

namespace host {
namespace {

// Alpha is fixed at 0xFF, so a pixel is opaque: (0xAA, 0x55, 0) gives 0xFFAA5500.
uint32_t Argb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// The sixteen text colours as pixels.
std::array<uint32_t, 16> TextColours() {
  const std::array<uint8_t, 48>& palette = TextPalette();
  std::array<uint32_t, 16> colours;
  for (size_t n = 0; n < colours.size(); ++n)
    colours[n] = Argb(palette[3 * n], palette[3 * n + 1], palette[3 * n + 2]);
  return colours;
}

// The cast drops the channels above the wanted one; shifts 16, 8 and 0 pick red, green and blue.
uint8_t Channel(uint32_t pixel, int shift) {
  return static_cast<uint8_t>(pixel >> shift);
}

}  // namespace

void DrawPicture(const platform::Screen& screen, bool cursor_on, Picture& into) {
  if (screen.graphics()) {
    // Built afresh on each call, so a change to the DAC shows in the next picture even if no pixel
    // index changed.
    std::array<uint32_t, 256> colours;
    for (size_t n = 0; n < colours.size(); ++n)
      colours[n] = Argb(Expand6to8(screen.dac[3 * n]), Expand6to8(screen.dac[3 * n + 1]),
                        Expand6to8(screen.dac[3 * n + 2]));
    into.size = {platform::kScreenWidth, platform::kScreenHeight};
    into.pixels.resize(platform::kScreenBytes);
    for (size_t i = 0; i < into.pixels.size(); ++i) into.pixels[i] = colours[screen.pixels[i]];
    return;
  }
  std::vector<uint8_t> indices;
  RenderTextScreen(screen, cursor_on, indices, into.size.width, into.size.height);
  const std::array<uint32_t, 16> colours = TextColours();
  into.pixels.resize(indices.size());
  for (size_t i = 0; i < indices.size(); ++i) into.pixels[i] = colours[indices[i] & 15];
}

Rect DrawCursor(const platform::Screen& screen, bool cursor_on, Picture& into) {
  const int row = screen.cursor_row, col = screen.cursor_col;
  // The size test turns away a picture still holding a graphics frame, whose rows have another
  // length than the offsets below assume.
  if (screen.graphics() || into.size != Size{kTextScreenWidth, kTextScreenHeight} || row < 0 ||
      row >= platform::kTextRows || col < 0 || col >= platform::kTextColumns)
    return {};
  uint8_t cell[kCellWidth * kCellHeight];
  RenderTextCell(screen, row, col, cursor_on, TheConsoleFont(), cell, kCellWidth);
  const std::array<uint32_t, 16> colours = TextColours();
  const Rect box{col * kCellWidth, row * kCellHeight, kCellWidth, kCellHeight};
  for (int y = 0; y < kCellHeight; ++y) {
    // The picture's rows are kTextScreenWidth apart, while `cell` is packed with rows kCellWidth
    // apart.
    uint32_t* out = &into.pixels[static_cast<size_t>((box.y + y) * kTextScreenWidth + box.x)];
    for (int x = 0; x < kCellWidth; ++x) out[x] = colours[cell[y * kCellWidth + x] & 15];
  }
  return box;
}

std::vector<uint8_t> ScalePicture(const Picture& picture, Size size) {
  const Size factors = PrescaleFactors(picture.size, size);
  // The taps index the original picture, so the enlarged one is never built in memory: each output
  // column names two source columns and the second one's weight out of 256.
  const std::vector<ScaleTap> columns = ScaleTaps(picture.size.width, factors.width, size.width);
  const std::vector<ScaleTap> rows = ScaleTaps(picture.size.height, factors.height, size.height);
  const auto width = static_cast<size_t>(picture.size.width);
  std::vector<uint8_t> rgb(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3);
  uint8_t* out = rgb.data();
  for (const ScaleTap& row : rows) {
    const uint32_t* upper = &picture.pixels[static_cast<size_t>(row.first) * width];
    const uint32_t* lower = &picture.pixels[static_cast<size_t>(row.second) * width];
    for (const ScaleTap& column : columns) {
      const uint32_t quad[4] = {upper[column.first], upper[column.second], lower[column.first],
                                lower[column.second]};
      // Emits red, green, blue. The two blends multiply the value by 256 * 256, hence the shift by
      // 16, and 32768 is the half that rounds it. With top 255 * 256 = 65280, bottom 0 and row
      // weight 128, the sum is 8388608, which gives 128.
      for (int shift = 16; shift >= 0; shift -= 8) {
        const int top = Channel(quad[0], shift) * (256 - column.weight) +
                        Channel(quad[1], shift) * column.weight;
        const int bottom = Channel(quad[2], shift) * (256 - column.weight) +
                           Channel(quad[3], shift) * column.weight;
        *out++ =
            static_cast<uint8_t>((top * (256 - row.weight) + bottom * row.weight + 32768) >> 16);
      }
    }
  }
  return rgb;
}

}  // namespace host
