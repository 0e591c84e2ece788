/*
 * Opens an existing file without waiting on it, checks the open descriptor rather than the path,
 * and turns each failure into one kind of error.
 */
#include "host/output/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

UniqueFd OpenInputFile(const std::filesystem::path& path, struct stat& st,
                       const std::string& failing, InputAccess access) {
  const int mode = access == InputAccess::kReadWrite ? O_RDWR : O_RDONLY;
  UniqueFd fd(::open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Filled in by the last test below: F_SETFL replaces the flags together, so the current ones are
  // read first.
  int flags = -1;
  int error = 0;
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    // A folder opens without error for reading, so it has to be caught here.
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    throw scaler::Error(ExitCode::kNoInput, failing + ": not a regular file", path, 0);
  } else if ((flags = ::fcntl(fd.get(), F_GETFL)) < 0 ||
             ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
  } else {
    return fd;
  }
  throw scaler::Error(ExitCode::kNoInput, failing + ": " + std::strerror(error), path, error);
}

}  // namespace host
