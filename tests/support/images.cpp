/*
 * Builds synthetic 256-colour pictures, writes them as PCX input for the programs, and reads
 * images back for comparison. A picture is computed from formulas, so a test can work out each
 * expected pixel without a stored image. Encoding works in memory and a separate step puts the
 * bytes on disk. File failures throw, whereas a PPM that can't be parsed comes back as a
 * default-constructed result the caller must check for.
 */
#include "tests/support/images.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "devel/frame_check.h"

namespace testing_support {

// Pixels are stored row by row, so (x, y) sits at y * width + x; the palette is 256 consecutive
// triples, colour n starting at n * 3.
Picture MakePicture(int width, int height, const std::function<uint8_t(int, int)>& f,
                    const std::function<std::array<uint8_t, 3>(int)>& pal) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels[static_cast<size_t>(y * width + x)] = f(x, y);
  for (int n = 0; n < 256; ++n) {
    const auto rgb = pal(n);
    for (int k = 0; k < 3; ++k)
      p.palette[static_cast<size_t>(n * 3 + k)] = rgb[static_cast<size_t>(k)];
  }
  return p;
}

// The x * y term makes the step between neighbours vary from row to row, so a shifted or wrongly
// scaled draw shows up. Pixel (10, 3) is 70 + 87 + 6 = 163.
Picture TestPicture() {
  return MakePicture(
      320, 200,
      [](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 29 + (x * y) / 5) & 0xFF); },
      [](int n) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(n), static_cast<uint8_t>(255 - n),
                                      static_cast<uint8_t>((n * 5) & 0xFF)};
      });
}

std::vector<uint8_t> EncodePcx(const Picture& picture) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version
  out[2] = 1;   // RLE
  out[3] = 8;   // bits per pixel
  const auto put16 = [&out](size_t at, int value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  };
  // The minimum corner stays 0 from the zeroed header and the maximum is inclusive: width 320 is
  // stored as 319, bytes 0x3F 0x01.
  put16(8, picture.width - 1);    // xmax
  put16(10, picture.height - 1);  // ymax
  out[65] = 1;                    // planes
  put16(66, picture.width);       // bytes per line
  out[68] = 1;                    // colour palette
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* line = &picture.pixels[static_cast<size_t>(y * picture.width)];
    for (int x = 0; x < picture.width;) {
      // Runs stop at the row's end and at 63, the most that six count bits hold.
      int run = 1;
      while (x + run < picture.width && run < 63 && line[x + run] == line[x]) ++run;
      // A byte with both top bits set reads as a count, so a lone value of 192 or more needs a
      // count of 1: 200 becomes 0xC1 200, while a lone 7 stays 7.
      if (run > 1 || line[x] >= 192) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(line[x]);
      x += run;
    }
  }
  // Readers look for this marker 769 bytes from the end, so nothing may follow the palette.
  out.push_back(12);
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  return out;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

IndexedPng ReadIndexedPng(const std::filesystem::path& path) {
  frame_check::IndexedPng read = frame_check::ReadIndexedPng(path);
  IndexedPng image;
  image.width = read.width;
  image.height = read.height;
  image.pixels = std::move(read.pixels);
  // A shorter palette leaves the remaining entries as constructed.
  std::copy_n(read.palette.begin(), std::min(read.palette.size(), image.palette.size()),
              image.palette.begin());
  return image;
}

void WritePng(const std::filesystem::path& path, int width, int height,
              std::span<const uint8_t> rgba) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  // Row stride 0 means tightly packed rows, so rgba must hold width * height * 4 bytes.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("cannot write PNG: ") + png.message);
}

Ppm ParsePpm(std::span<const uint8_t> bytes) {
  size_t pos = 0;
  const auto token = [&]() {
    std::string t;
    while (pos < bytes.size()) {
      const char c = static_cast<char>(bytes[pos]);
      if (c == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
        // Exactly one whitespace byte is consumed after a token, leaving pos on the first pixel
        // after "255" even if that pixel's value looks like a space or '#'.
        if (!t.empty()) return t;
      } else {
        t += c;
        ++pos;
      }
    }
    return t;
  };
  Ppm ppm;
  if (token() != "P6") return {};
  ppm.width = std::atoi(token().c_str());
  ppm.height = std::atoi(token().c_str());
  if (token() != "255" || ppm.width <= 0 || ppm.height <= 0) return {};
  const size_t size = static_cast<size_t>(ppm.width) * ppm.height * 3;
  // Short pixel data is rejected; extra bytes after it are ignored.
  if (bytes.size() - pos < size) return {};
  ppm.rgb.assign(bytes.begin() + pos, bytes.begin() + pos + size);
  return ppm;
}

}  // namespace testing_support
