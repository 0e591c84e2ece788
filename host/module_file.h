// Whether a file may be handed to the dynamic linker as a module of this
// build: a regular file that is a whole ELF shared object of the program's
// own class, byte order and machine, carrying this build's module identity
// and a digest of its contents that still matches them (a page zeroed or
// overwritten since it was linked would fault inside the loader).
// Checked by reading the file, before any of its code is mapped or run, so
// that a truncated, empty or foreign file, a FIFO or a folder is refused
// with one line instead of a signal or a wait.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/convert/error.h"

namespace host {

// The section of a module that holds its identity (SCALER_MODULE).
inline constexpr char kModuleIdentitySection[] = ".scaler_identity";

// The section of a module that holds the digest of its contents: CRC-32,
// little-endian, of the file bytes of every loaded segment with the digest's
// own bytes counted as zeros. A module is linked with the section holding
// anything, and WriteModuleDigest then writes it (cmake/scaler_module.cmake).
inline constexpr char kModuleDigestSection[] = ".scaler_digest";
inline constexpr std::size_t kModuleDigestBytes = 4;

// Returns when `path` is such a file carrying `identity`; otherwise throws
// scaler::Error, one line that names the file and what is wrong with it
// ("PATH is cut short", "PATH belongs to another build of the programs",
// "PATH: No such file or directory", ...).
void CheckModuleFile(const std::filesystem::path& path, std::string_view identity);

// Writes the digest of the module `path` (any identity) into its digest
// section; throws scaler::Error, one line naming what is wrong, when it cannot.
void WriteModuleDigest(const std::filesystem::path& path);

}  // namespace host
