// Where a demo's picture goes under the host folder that is drive C:. The emulated PC
// matches names without regard to case, so an existing "ZIPS" or "GEN3.PCX" is used
// rather than a second folder or file beside it.
#pragma once

#include <filesystem>

#include "tools/pictures.h"

namespace pcxkit {

// Creates the program's folder when missing. Throws Error when drive is not a folder.
std::filesystem::path PrepareInstallPath(const std::filesystem::path& drive,
                                         const PictureSlot& slot);

}  // namespace pcxkit
