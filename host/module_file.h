// Whether a file may be handed to the dynamic linker as a module of this
// build: a regular file that is a whole ELF shared object of the program's
// own class, byte order and machine, carrying this build's module identity.
// Checked by reading the file, before any of its code is mapped or run, so
// that a truncated, empty or foreign file, a FIFO or a folder is refused
// with one line instead of a signal or a wait.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace host {

// The section of a module that holds its identity (SCALER_MODULE).
inline constexpr char kModuleIdentitySection[] = ".scaler_identity";

// Empty when `path` is such a file carrying `identity`; otherwise one line
// that names the file and what is wrong with it ("PATH is cut short", "PATH
// belongs to another build of the programs", "PATH: No such file or
// directory", ...).
std::string CheckModuleFile(const std::filesystem::path& path, std::string_view identity);

}  // namespace host
