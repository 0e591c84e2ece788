#include "host/output/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

UniqueFd OpenInputFile(const std::filesystem::path& path, struct stat& st, std::string& why,
                       InputAccess access) {
  const int mode = access == InputAccess::kReadWrite ? O_RDWR : O_RDONLY;
  UniqueFd fd(::open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  int flags = -1;
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if ((flags = ::fcntl(fd.get(), F_GETFL)) < 0 ||
             ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    why = std::strerror(errno);
  } else {
    return fd;
  }
  return UniqueFd();
}

}  // namespace host
