/*
 * Runs one libjpeg compression into memory: the caller's callback fills a single reused row buffer
 * for each scanline, and the finished file is returned as a vector.
 */
#include "tests/fuzz/jpeg_writer.h"

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace fuzz {

std::vector<uint8_t> EncodeJpeg(const JpegSpec& spec, const JpegRows& rows) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // This handler exits the process on a libjpeg error, so no failure reaches the caller.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(spec.width);
  cinfo.image_height = static_cast<JDIMENSION>(spec.height);
  cinfo.input_components = spec.components;
  cinfo.in_color_space = spec.components == 1   ? JCS_GRAYSCALE
                         : spec.components == 4 ? JCS_CMYK
                                                : JCS_RGB;
  // Reads in_color_space, so that is set first; quality and progression come after, because this
  // call resets them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(spec.width) * spec.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    rows(static_cast<int>(cinfo.next_scanline), row.data());
    JSAMPROW row_pointers[] = {row.data()};
    jpeg_write_scanlines(&cinfo, row_pointers, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress, and destroying cinfo leaves the
  // malloced buffer to be freed here.
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace fuzz
