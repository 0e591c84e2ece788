/*
 * Writes test pictures to disk as JPEG, PNG or WebP. The JPEG and PNG writers ask a callback for
 * each pixel and hold no whole picture of raw pixels themselves, while the WebP writer takes a
 * finished RGBA buffer. A file that cannot be opened or closed here, or a WebP that cannot be
 * encoded, throws std::runtime_error.
 */
#include "tests/tools/encoders.h"

#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tests/fuzz/jpeg_writer.h"
#include "tests/support/images.h"

namespace testing_support {

void WriteJpeg(const std::filesystem::path& path, int width, int height,
               const std::function<void(int x, int y, uint8_t* rgb)>& rgb) {
  // The encoder hands over a row number and a buffer to fill. Pixel x owns the bytes 3 * x to 3 *
  // x + 2, so x = 2 starts at byte 6.
  WriteBytes(path, fuzz::EncodeJpeg({.width = width, .height = height, .quality = 90},
                                    [&](int y, uint8_t* row) {
                                      for (int x = 0; x < width; ++x) rgb(x, y, row + 3 * x);
                                    }));
}

void WritePngRows(const std::filesystem::path& path, int width, int height,
                  const std::function<void(int x, int y, uint8_t* rgb)>& rgb) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path.string());
  // libpng's default error handling ends the test program on a fault.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Level 1 is zlib's fastest: the files come out larger, but the pixels are the same.
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // One buffer serves every row, so rgb must set all three bytes, or a pixel keeps the colour of
  // the row above.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) rgb(x, y, row.data() + 3 * x);
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a full disk can first show up as a failed
  // close.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
}

void WriteWebp(const std::filesystem::path& path, int width, int height,
               std::span<const uint8_t> rgba) {
  uint8_t* out = nullptr;
  // The stride of width * 4 means rows packed without padding, so rgba must hold width * height *
  // 4 bytes. A size of 0 is libwebp's sign of failure.
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  if (size == 0) throw std::runtime_error("cannot encode " + path.string());
  WriteBytes(path, std::vector<uint8_t>(out, out + size));
  // libwebp allocated the buffer, so it goes back through WebPFree; the file was written from a
  // copy.
  WebPFree(out);
}

}  // namespace testing_support
