// Pictures for the tests: PCX files built from known pixels, the PNG frames
// a capture wrote, read back with libpng, PNG inputs written with it, and
// the PPM files that other decoders write.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

struct Picture {
  int width = 320;
  int height = 200;
  std::vector<uint8_t> pixels;       // row-major
  std::array<uint8_t, 768> palette;  // 8-bit components, as stored in the file
};

// A picture whose pixel (x, y) is f(x, y) and whose palette entry n is
// pal(n) (8-bit components).
Picture MakePicture(int width, int height, const std::function<uint8_t(int, int)>& f,
                    const std::function<std::array<uint8_t, 3>(int)>& pal);
// The picture the end-to-end tests use: every pixel tells where it came from.
Picture TestPicture();

// A 256-colour PCX file: header, RLE lines, marker 12, palette.
std::vector<uint8_t> EncodePcx(const Picture& picture);
// Writes the file, making its folder if needed.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

struct IndexedPng {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};
};

IndexedPng ReadIndexedPng(const std::filesystem::path& path);

// An 8-bit RGBA PNG.
void WritePng(const std::filesystem::path& path, int width, int height,
              std::span<const uint8_t> rgba);

// A binary PPM (P6, maxval 255): 3 bytes a pixel; empty on a malformed file.
struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};
Ppm ParsePpm(std::span<const uint8_t> bytes);

}  // namespace testing_support
