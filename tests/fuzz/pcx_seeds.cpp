/*
 * Builds the seed files in memory as pairs of name and bytes, then hands them to fuzz::WriteSeeds
 * together. The well-formed ones come from the test image encoder; the others are cut, padded or
 * spliced from such pictures, or filled with one repeated byte or pseudo-random bytes.
 */
#include "tests/fuzz/pcx_seeds.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/fuzz/seeds.h"
#include "tests/support/images.h"

namespace pcx_fuzz {
namespace {

using fuzz::Bytes;
using testing_support::EncodePcx;
using testing_support::MakePicture;

std::array<uint8_t, 3> PaletteEntry(int n) {
  return {static_cast<uint8_t>(n), static_cast<uint8_t>(n * 3), static_cast<uint8_t>(255 - n)};
}

Bytes Picture(int width, int height) {
  return EncodePcx(MakePicture(
      width, height, [](int x, int y) { return static_cast<uint8_t>((x / 5) * 11 + y * 7); },
      PaletteEntry));
}

// A header, `data`, the marker 12 and a palette.
Bytes Raw(const Bytes& data) {
  Bytes file = Picture(1, 1);
  Bytes palette(file.end() - 768, file.end());
  file.resize(128);
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(12);
  file.insert(file.end(), palette.begin(), palette.end());
  return file;
}

// A 320x200 picture stretched to `size` bytes with more data before its
// marker and palette, or cut to it.
Bytes OfSize(size_t size) {
  Bytes file = Picture(320, 200);
  if (file.size() >= size) {
    file.resize(size);
    return file;
  }
  Bytes palette(file.end() - 769, file.end());
  file.resize(file.size() - 769);
  // Leaves room for the 769 bytes of marker and palette put back below, so the file ends at
  // exactly `size`.
  file.resize(size - 769, 0xC1);
  file.insert(file.end(), palette.begin(), palette.end());
  return file;
}

}  // namespace

int MakeSeeds(const char* dir) {
  std::vector<std::pair<std::string, Bytes>> seeds;
  // 896 is header plus palette with no data between; at 897 the one data byte, 0xC5, is a run
  // whose colour is the first of the last 768 bytes.
  for (size_t size : {0, 1, 128, 767, 768, 769, 896, 897})
    seeds.push_back({"size-" + std::to_string(size), Bytes(size, 0xC5)});
  const Bytes good = Picture(320, 200);
  seeds.push_back({"good-320x200", good});
  seeds.push_back({"half-320x100", Picture(320, 100)});
  seeds.push_back({"wide-640x120", Picture(640, 120)});
  seeds.push_back({"tall-320x240", Picture(320, 240)});
  // Cutting 769 bytes drops marker and palette whole; cutting 1 makes the last 768 bytes start at
  // the marker.
  for (size_t cut :
       {size_t{129}, size_t{1000}, good.size() / 2, good.size() - 769, good.size() - 1})
    seeds.push_back({"cut-" + std::to_string(cut), Bytes(good.begin(), good.begin() + cut)});
  for (size_t size : {65535, 65536, 70000})
    seeds.push_back({"long-" + std::to_string(size), OfSize(size)});
  // 192 is a run of length 0, which takes the marker 12 as its colour and draws nothing.
  seeds.push_back({"count0-at-end", Raw({1, 2, 3, 192})});
  seeds.push_back({"count0-runs", Raw({192, 5, 192, 192, 255, 0, 192})});
  {
    // 63999 pixels in runs, then a run of 63 across the end, then more.
    Bytes data;
    // 1015 runs of 63 make 63945 pixels and the run of 54 makes 63999, so the next run of 63 has
    // room for one.
    for (int i = 0; i < 1015; ++i) data.insert(data.end(), {0xFF, static_cast<uint8_t>(i)});
    data.insert(data.end(), {192 + 54, 3, 0xFF, 9, 0xFF, 10, 5});
    seeds.push_back({"run-across-64000", Raw(data)});
  }
  // The fixed seed gives the same bytes on each run.
  std::mt19937 random(1996);
  for (size_t size : {100, 900, 2000, 20000, 66000}) {
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    seeds.push_back({"random-" + std::to_string(size), bytes});
  }

  for (auto& seed : seeds) seed.first += ".pcx";
  return fuzz::WriteSeeds(dir, seeds);
}

}  // namespace pcx_fuzz
