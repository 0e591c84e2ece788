/*
 * Holds two decoders for the same run-length packets, which differ in what they trust. DecodePcx
 * goes by the header, skips line padding and throws at the first thing that does not fit.
 * ViewAsDemos starts at offset 128 whatever the header says, does not throw over bad data, and
 * counts what was lost instead. ParseHeader only copies fields, so checking them is left to its
 * callers.
 */
#include "tools/pcx_reader.h"

#include <algorithm>

namespace pcxkit {
namespace {

// The low byte comes first: 0x3F 0x01 gives 63 + 256 = 319. The caller makes sure that both bytes
// exist.
int Get16(std::span<const uint8_t> f, int offset) {
  return f[offset] | (f[offset + 1] << 8);
}

[[noreturn]] void Refuse(const char* why) {
  throw scaler::Error(scaler::ExitCode::kNoInput, why);
}

}  // namespace

std::optional<PcxHeader> ParseHeader(std::span<const uint8_t> file) {
  if (file.size() < kHeaderSize) return std::nullopt;
  PcxHeader h;
  h.manufacturer = file[0];
  h.version = file[1];
  h.encoding = file[2];
  h.bits_per_pixel = file[3];
  h.xmin = Get16(file, 4);
  h.ymin = Get16(file, 6);
  h.xmax = Get16(file, 8);
  h.ymax = Get16(file, 10);
  h.hdpi = Get16(file, 12);
  h.vdpi = Get16(file, 14);
  h.planes = file[65];
  h.bytes_per_line = Get16(file, 66);
  h.palette_type = Get16(file, 68);
  return h;
}

IndexedImage DecodePcx(std::span<const uint8_t> file) {
  const auto h = ParseHeader(file);
  if (!h) Refuse("shorter than a PCX header");
  if (h->manufacturer != 10 || h->encoding != 1) Refuse("not a run-length encoded PCX file");
  if (h->bits_per_pixel != 8 || h->planes != 1) Refuse("not one plane of 8 bits per pixel");
  if (h->width() != kWidth || h->height() != kHeight) Refuse("not 320x200 pixels");
  if (h->bytes_per_line < kWidth) Refuse("fewer than 320 bytes per line");
  // The size is tested first so that size - 769 cannot wrap; 897 bytes is a header, a marker and a
  // palette.
  if (file.size() < kHeaderSize + 1 + kPaletteSize || file[file.size() - 769] != kPaletteMarker)
    Refuse("no 256-colour palette at the end");

  IndexedImage image;
  // The marker is left out of the data, unlike in ViewAsDemos, so a short picture is refused
  // before it is read as a pixel.
  const size_t end = file.size() - 1 - kPaletteSize;
  const size_t line_bytes = static_cast<size_t>(h->bytes_per_line);
  const size_t total = line_bytes * kHeight;
  size_t pos = kHeaderSize;
  size_t out = 0;  // position in the stream of lines, padding included
  while (out < total) {
    if (pos >= end) Refuse("pixel data ends early");
    uint8_t value = file[pos++];
    size_t count = 1;
    // Two set top bits mark a run with its length in the low six: 0xC5 0x07 is five pixels of 7. A
    // single pixel of 0xC0 or more therefore needs a run of one.
    if (value >= 0xC0) {
      count = value & 0x3F;
      if (pos >= end) Refuse("pixel data ends early");
      value = file[pos++];
    }
    for (; count > 0 && out < total; --count, ++out) {
      // Runs may cross from one line into the next, so the column is worked out for each byte.
      // With 322 bytes per line, positions 320 and 321 are padding and 322 is column 0 of row 1.
      const size_t x = out % line_bytes;
      if (x < static_cast<size_t>(kWidth)) image.pixels[out / line_bytes * kWidth + x] = value;
    }
  }
  std::copy_n(file.end() - kPaletteSize, kPaletteSize, image.palette.begin());
  return image;
}

DemoView ViewAsDemos(std::span<const uint8_t> file) {
  DemoView view;
  // A packet starts only while its first byte lies before the last 768 bytes.
  const long long limit =
      static_cast<long long>(file.size()) - static_cast<long long>(kPaletteSize);
  // Signed arithmetic matters here: for a file under 768 bytes the limit is negative and the loop
  // does not run.
  long long pos = static_cast<long long>(kHeaderSize);
  while (pos < limit && view.decoded < kPixelCount) {
    uint8_t value = file[pos++];
    int count = 1;
    if (value >= 0xC0) {
      count = value & 0x3F;
      value = file[pos++];  // at most the first palette byte
      if (count == 0) ++view.empty_packets;
    }
    // Only the packet that fills the surface can be cut: with 63990 bytes decoded, a run of 15
    // writes 10 and drops 5.
    const size_t fits = std::min<size_t>(count, kPixelCount - view.decoded);
    std::fill_n(view.surface.begin() + view.decoded, fits, value);
    view.decoded += fits;
    view.dropped += count - fits;
  }
  // A run header just before the limit takes its value from the palette and leaves pos one past
  // the limit, so the difference is taken only when positive.
  if (pos < limit) view.unread = static_cast<size_t>(limit - pos);
  if (file.size() >= kPaletteSize) {
    view.palette_read = true;
    // Eight bits become the six of the VGA palette: 255 turns into 63, and 3 into 0.
    for (size_t i = 0; i < kPaletteSize; ++i)
      view.palette6[i] = file[file.size() - kPaletteSize + i] >> 2;
  }
  return view;
}

}  // namespace pcxkit
