// The run's outputs checked against each other and against the standard
// streams, before any of them is opened.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace host {

// Throws scaler::Error (ExitCode::kUsage) saying why the outputs cannot both
// be made: the recording and the capture folder on one path (the same file,
// or the same name once links and ".." are resolved), or the recording named
// as one of the capture's own files in its folder.
void CheckOutputsApart(const std::optional<std::filesystem::path>& record,
                       const std::optional<std::filesystem::path>& capture);

// True when `path` is the pipe, terminal or device that standard output is
// (a regular file there is replaced by the recording, not written into).
bool IsStandardOutput(const std::filesystem::path& path);

// True when standard error is the pipe, FIFO or socket that standard output
// is (`2>&1 | ...`): console lines there would go into a recording on
// standard output. A terminal or a device (/dev/null) does not count.
bool StandardErrorSharesOutput();

}  // namespace host
