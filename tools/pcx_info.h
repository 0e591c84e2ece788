// The report of `pcxtool info`: a PCX file's header, whether it is a well-formed
// 320x200 256-colour picture, and what the demos will show of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pcxkit {

std::string DescribePcx(std::span<const uint8_t> file);

}  // namespace pcxkit
