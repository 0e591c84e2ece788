// A picture for the PCX tools' tests: long runs, lone pixels and runs of
// every colour, 192 and above included.
#pragma once

#include <cstdint>

#include "tools/convert/pcx_image.h"

namespace testing_support {

pcxkit::IndexedImage MixedPicture(uint32_t seed);

}  // namespace testing_support
