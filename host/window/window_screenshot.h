// F12's screenshot: the picture as the window shows it, written as the
// first free screenshot-NNNN.png of a folder. The file is written whole
// under a temporary name first and then given a name that no file has yet,
// so that an earlier file, or another program's at the same moment, is
// never overwritten and no half-written file is ever seen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "host/view/view_geometry.h"

namespace host {

// Returns the file written; throws scaler::Error when none can be.
std::filesystem::path SaveScreenshot(const std::filesystem::path& folder, Size size,
                                     std::span<const uint8_t> rgb);

}  // namespace host
