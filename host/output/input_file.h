// Opening a file the user named, to read it: never waiting on it, and only
// a regular file. The open is O_NONBLOCK, so that a FIFO without a writer or
// a device that would wait opens at once; fstat then refuses anything but
// a regular file, and the descriptor is made blocking again for the reads.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/output/output_file.h"

namespace host {

// How the file is opened: to read it, or also to write into it in place (a
// module whose digest is written into its own bytes), never to create it.
enum class InputAccess { kRead, kReadWrite };

// The open file, `st` its status when it opened. Throws scaler::Error
// (ExitCode::kNoInput, the path and errno with it) "FAILING: REASON", REASON
// being the system's ("No such file or directory"), "Is a directory" or
// "not a regular file"; FAILING says what could not be done, in the
// caller's words ("cannot read 'photo.png'").
UniqueFd OpenInputFile(const std::filesystem::path& path, struct stat& st,
                       const std::string& failing, InputAccess access = InputAccess::kRead);

}  // namespace host
