/*
 * Makes a flat 8x8 progressive JPEG, then walks its marker segments and copies each header into a
 * new file. On the way the frame header gets the asked size, and the entropy-coded bytes after
 * each scan header are skipped. Copies of the last scan header and an end marker finish the file.
 */
#include "tests/fuzz/jpeg_bombs.h"

#include <algorithm>
#include <stdexcept>

#include "tests/fuzz/jpeg_writer.h"

namespace fuzz {
namespace {

// An 8x8 progressive JPEG as libjpeg writes it.
std::vector<uint8_t> SmallProgressive(BombColours colours) {
  const int components = colours == BombColours::kCmyk ? 4 : 1;
  return EncodeJpeg({.width = 8, .height = 8, .components = components, .progressive = true},
                    [components](int, uint8_t* row) { std::fill_n(row, 8 * components, 128); });
}

}  // namespace

std::vector<uint8_t> ProgressiveBomb(BombColours colours, int width, int height, int repeats) {
  const std::vector<uint8_t> small = SmallProgressive(colours);
  std::vector<uint8_t> out(small.begin(), small.begin() + 2);  // SOI
  std::vector<uint8_t> last_scan;
  for (size_t at = 2; at + 3 < small.size();) {
    const uint8_t marker = small[at + 1];
    if (marker == 0xD9) break;  // EOI
    // The length counts its own two bytes but not the marker's two: a length of 11 at offset 2
    // ends at 15.
    const size_t end = at + 2 + (size_t{small[at + 2]} << 8 | small[at + 3]);
    std::vector<uint8_t> segment(small.begin() + static_cast<long>(at),
                                 small.begin() + static_cast<long>(end));
    if (marker == 0xC2) {  // the progressive frame header: height, then width
      segment[5] = static_cast<uint8_t>(height >> 8), segment[6] = static_cast<uint8_t>(height);
      segment[7] = static_cast<uint8_t>(width >> 8), segment[8] = static_cast<uint8_t>(width);
    }
    out.insert(out.end(), segment.begin(), segment.end());
    at = end;
    if (marker == 0xDA) {  // the scan's header kept, its data dropped
      last_scan = segment;
      // FF 00 is a stuffed data byte and FF D0 to D7 are restart markers; both belong to the scan,
      // so only another marker stops the skip.
      while (at + 1 < small.size() &&
             !(small[at] == 0xFF && small[at + 1] != 0 && (small[at + 1] & 0xF8) != 0xD0))
        ++at;
    }
  }
  if (last_scan.empty()) throw std::logic_error("libjpeg wrote no scan");
  for (int i = 0; i < repeats; ++i) out.insert(out.end(), last_scan.begin(), last_scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace fuzz
