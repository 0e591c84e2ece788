// JPEGs made with libjpeg in memory, a row at a time, for the fuzz seeds
// and the picture tests: one encoder for every JPEG a test writes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fuzz {

struct JpegSpec {
  int width = 0;
  int height = 0;
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK
  int quality = 75;    // libjpeg's default
  bool progressive = false;
};

// Fills row y: width * components bytes.
using JpegRows = std::function<void(int y, uint8_t* row)>;

std::vector<uint8_t> EncodeJpeg(const JpegSpec& spec, const JpegRows& rows);

}  // namespace fuzz
