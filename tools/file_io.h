// Whole-file reads and writes for the tools. Only regular files are read (a FIFO or a
// device is refused, never waited on). Writes follow host/output: a regular file is
// replaced whole through a temporary, a device or FIFO is written in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/convert/error.h"

namespace pcxkit {

// The path in single quotes, control characters shown as '?', for one-line messages.
std::string Quote(const std::filesystem::path& path);

// Reads a regular file of at most max_size bytes; throws Error ("cannot read 'x': ...",
// ExitCode::kNoInput).
std::vector<uint8_t> ReadFile(const std::filesystem::path& path, size_t max_size = size_t{1} << 28);

// Throws Error ("cannot write 'x': ..."): ExitCode::kCannotCreate when it
// cannot be opened, kIoError when a write fails; a regular file is then left
// as it was.
void WriteOutput(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace pcxkit
