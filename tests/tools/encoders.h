// Pictures written as files in the formats the picture tool reads besides
// 8-bit RGBA PNG (tests/support/images.h): JPEG with libjpeg, WebP with libwebp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace testing_support {

// A baseline JPEG of quality 90 whose pixel (x, y) is rgb(x, y, out), made
// a row at a time (so that large ones cost little memory).
void WriteJpeg(const std::filesystem::path& path, int width, int height,
               const std::function<void(int x, int y, uint8_t* rgb)>& rgb);

// An 8-bit RGB PNG whose pixel (x, y) is rgb(x, y, out), written a row at
// a time.
void WritePngRows(const std::filesystem::path& path, int width, int height,
                  const std::function<void(int x, int y, uint8_t* rgb)>& rgb);

// A lossless WebP of 8-bit RGBA.
void WriteWebp(const std::filesystem::path& path, int width, int height,
               std::span<const uint8_t> rgba);

}  // namespace testing_support
