// JPEGs that cost far more to decode than their size: a progressive
// picture's frame header patched to declare a large size over scans that
// hold no data (the decoder fills each scan's blocks all the same), and its
// last scan repeated. Made with libjpeg from a small picture, for the fuzz
// seeds and the tests of the decoder's bounds.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzz {

enum class BombColours { kGrey, kCmyk };

// A progressive JPEG declaring width x height, every scan's data dropped,
// the last scan's header repeated `repeats` more times.
std::vector<uint8_t> ProgressiveBomb(BombColours colours, int width, int height, int repeats);

}  // namespace fuzz
