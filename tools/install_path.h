// Where a demo's picture goes under the host folder that is drive C:, and
// writing or removing it there. The emulated PC matches names without regard
// to case, so an existing "ZIPS" or "GEN3.PCX" is used rather than a second
// folder or file beside it.
//
// Nothing is reached through a link inside the drive: the drive's folder is
// opened as named (a link to it is the user's own choice), and the program's
// folder and file are opened relative to it without following links, so a
// link planted at either is refused instead of written through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "host/output/output_file.h"
#include "tools/pictures.h"

namespace pcxkit {

struct InstallPath {
  host::UniqueFd folder;        // the program's folder, opened without following a link
  std::string name;             // the picture's name in it
  std::filesystem::path shown;  // drive / folder / name, for messages
  bool exists = false;          // a regular file is there
};

// Throws Error when the drive is not a folder, or the program's folder or
// file is a link or not what it should be. With `create`, makes the
// program's folder when missing; without, a missing folder is no error.
InstallPath OpenInstallPath(const std::filesystem::path& drive, const PictureSlot& slot,
                            bool create);

// Replaces the picture whole: a temporary in the folder, renamed over it.
void WriteInstalled(const InstallPath& path, std::span<const uint8_t> bytes);

// Removes the picture; false when there is none.
bool RemoveInstalled(const InstallPath& path);

}  // namespace pcxkit
