#include "tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/output/output_file.h"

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
  return host::QuotePath(path);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path, size_t max_size) {
  const auto fail = [&](const std::string& why) {
    return Error("cannot read " + Quote(path) + ": " + why);
  };
  // Without blocking: opening a FIFO waits for a writer that may never come.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) throw fail(Reason(errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw fail(Reason(errno));
  if (S_ISDIR(st.st_mode)) throw fail(Reason(EISDIR));
  if (!S_ISREG(st.st_mode)) throw fail("not a regular file");
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw fail(Reason(errno));
  if (static_cast<unsigned long long>(st.st_size) > max_size) throw fail("file too large");

  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(Reason(errno));
    if (n == 0) break;  // the file shrank while we read it
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void WriteOutput(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  try {
    host::OutputFile out(path, host::OutputFile::Sync::kYes);
    out.Write(bytes);
    out.Commit();
  } catch (const host::OutputError& e) {
    throw Error(e.what());
  }
}

}  // namespace pcxkit
