#include "host/window/window_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host_error.h"
#include "host/record/png_writer.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNumber = 99999;

fs::path Name(const fs::path& folder, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "screenshot-%04d.png", number);
  return folder / name;
}

[[noreturn]] void Fail(const fs::path& path, int error) {
  throw HostError("cannot write '" + path.string() + "': " + std::strerror(error));
}

// Gives the finished file `temp` the first free name: a hard link fails
// rather than replace a file. Where the folder has no hard links, the name
// is claimed by an exclusive create and the file renamed onto the claim.
fs::path Publish(const fs::path& folder, const fs::path& temp) {
  bool links = true;
  for (int number = 1; number <= kMaxNumber; ++number) {
    const fs::path path = Name(folder, number);
    if (links) {
      if (::link(temp.c_str(), path.c_str()) == 0) return path;
      if (errno == EEXIST) continue;
      links = false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Fail(path, errno);
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) == 0) return path;
    const int error = errno;
    ::unlink(path.c_str());
    Fail(path, error);
  }
  throw HostError("no free screenshot name in '" + folder.string() + "'");
}

}  // namespace

fs::path SaveScreenshot(const fs::path& folder, Size size, std::span<const uint8_t> rgb) {
  const fs::path temp = folder / (".screenshot-" + std::to_string(::getpid()) + ".png");
  WriteRgbPng(temp, size.width, size.height, rgb);
  try {
    const fs::path path = Publish(folder, temp);
    ::unlink(temp.c_str());  // after a link; gone already after a rename
    return path;
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace host
