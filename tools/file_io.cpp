// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pcxkit {
namespace {

std::string Reason(int err) {
  return std::strerror(err);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close can be reported.
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace

std::string Quote(const std::filesystem::path& path) {
  std::string s = "'";
  for (unsigned char ch : path.string())
    s += (ch < 0x20 || ch == 0x7F) ? '?' : static_cast<char>(ch);
  return s + "'";
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path, std::size_t max_size) {
  const auto fail = [&](const std::string& why) {
    return Error("cannot read " + Quote(path) + ": " + why);
  };
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw fail(Reason(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw fail(Reason(errno));
  if (S_ISDIR(st.st_mode)) throw fail(Reason(EISDIR));
  if (!S_ISREG(st.st_mode)) throw fail("not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > max_size) throw fail("file too large");

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(Reason(errno));
    if (n == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const auto fail = [&](int err) {
    return Error("cannot write " + Quote(path) + ": " + Reason(err));
  };
  if (path.filename().empty()) throw fail(EISDIR);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // A hidden name beside the destination, short enough for any file system.
  std::string temp =
      (folder / ("." + path.filename().string().substr(0, 200) + ".XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) throw fail(errno);

  int err = 0;
  std::size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      err = errno;
    else
      done += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file private; give it the mode a newly created file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (err == 0 && ::fchmod(fd.get(), 0666 & ~mask) != 0) err = errno;
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (fd.Close() != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw fail(err);
  }
}

}  // namespace pcxkit
