/*
 * Writes a picture to disk as a PNG in one pass. Both public functions pack their arguments into
 * an Image and hand it to WritePng, which opens a temporary file, builds a table of row pointers
 * and lets Encode drive libpng. Encode reports failure only by its return value, so closing,
 * renaming, cleaning up and throwing all stay in WritePng.
 */
#include "host/record/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "host/host_error.h"

namespace host {
namespace {

namespace fs = std::filesystem;

struct Image {
  int width;
  int height;
  int color_type;
  int bytes_per_pixel;
  // Rows lie top to bottom without padding, so it must hold width * height * bytes_per_pixel
  // bytes.
  std::span<const uint8_t> data;
  const uint8_t* palette;  // 256 entries of RGB, indexed pictures only
};

[[noreturn]] void Fail(const fs::path& path, const std::string& why) {
  throw HostError("cannot write '" + path.string() + "': " + why);
}

// libpng reports errors by longjmp, so nothing here lives across setjmp
// but what libpng owns.
bool Encode(std::FILE* file, const Image& image, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // A libpng error in any call below lands here a second time with a nonzero value.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, image.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.palette) {
    png_color palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = {image.palette[i * 3], image.palette[i * 3 + 1], image.palette[i * 3 + 2]};
    png_set_PLTE(png, info, palette, 256);
  }
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void WritePng(const fs::path& path, const Image& image) {
  // The temporary name stays in the target's folder, so the rename does not cross file systems:
  // "a.png" is written as "a.png.part".
  fs::path temp = path;
  temp += ".part";
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) Fail(path, std::strerror(errno));
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  // An RGB picture 640 wide has a stride of 1920, so row 2 starts at byte 3840.
  const size_t stride = static_cast<size_t>(image.width * image.bytes_per_pixel);
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.data.data() + stride * y);
  bool ok = Encode(file, image, rows.data());
  // Closing flushes what stdio still buffers, so a full disk may show only here; it must come
  // before the rename.
  if (std::fclose(file) != 0) ok = false;
  std::error_code ec;
  if (ok) fs::rename(temp, path, ec);
  if (!ok || ec) {
    // The error_code overload does not throw, so Fail's message is the one that gets out.
    fs::remove(temp, ec);
    Fail(path, "PNG write failed");
  }
}

}  // namespace

void WriteIndexedPng(const fs::path& path, int width, int height, std::span<const uint8_t> pixels,
                     std::span<const uint8_t, 768> palette_rgb8) {
  WritePng(path, {width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, palette_rgb8.data()});
}

void WriteRgbPng(const fs::path& path, int width, int height, std::span<const uint8_t> rgb) {
  WritePng(path, {width, height, PNG_COLOR_TYPE_RGB, 3, rgb, nullptr});
}

}  // namespace host
