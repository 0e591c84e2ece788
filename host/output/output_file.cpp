#include "host/output/output_file.h"

#include "host/output/escape.h"
#include "host/output/write_deadline.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

namespace host {
namespace fs = std::filesystem;

namespace {

// Names longer than this get the hashed prefix, so that prefix, six random
// characters and the dot stay far below any file system's limit.
constexpr std::size_t kLongName = 40;
constexpr std::size_t kRandomChars = 6;

std::string FolderMessage(const fs::path& path) {
  return QuotePath(path) + " is a folder";
}

uint32_t Fnv1a(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char ch : text) hash = (hash ^ ch) * 16777619u;
  return hash;
}

// The mode a file created with 0666 gets. Read from /proc, since reading it
// with umask() changes it for a moment for every thread of the process.
mode_t CreationMode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

bool IsRandomChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
}

}  // namespace

std::string QuotePath(const fs::path& path) {
  return "'" + Escaped(path.string()) + "'";
}

// A regular file that exists is replaced only where its user could have
// written it in place: a file they may not write, or another user's file
// in a sticky folder (/tmp), is theirs to keep, not ours to rename over.
void CheckReplaceable(const fs::path& target, const struct stat& st, const fs::path& shown) {
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EACCES || errno == EROFS || errno == EPERM)
      throw CreateError(shown, errno,
                        "cannot write " + QuotePath(shown) + ": " + std::strerror(errno) +
                            " (the file is not writable; it is left as it is)");
    throw CreateError(shown, errno);
  }
  struct stat folder;
  if (::stat(FolderOf(target).c_str(), &folder) != 0) throw CreateError(shown, errno);
  const uid_t me = ::geteuid();
  if ((folder.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && folder.st_uid != me)
    throw CreateError(shown, EPERM,
                      "cannot write " + QuotePath(shown) +
                          ": it belongs to another user in a sticky folder; it is left as it is");
}

scaler::Error WriteError(const fs::path& path, int error) {
  return WriteError(path, error, "cannot write " + QuotePath(path) + ": " + std::strerror(error));
}

scaler::Error WriteError(const fs::path& path, int error, const std::string& message) {
  return scaler::Error(ExitCode::kIoError, message, path, error);
}

scaler::Error CreateError(const fs::path& path, int error) {
  return CreateError(path, error, "cannot write " + QuotePath(path) + ": " + std::strerror(error));
}

scaler::Error CreateError(const fs::path& path, int error, const std::string& message) {
  return scaler::Error(ExitCode::kCannotCreate, message, path, error);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  return std::exchange(fd_, -1);
}

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // Linux releases the descriptor even when close fails; never retry it.
  return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

std::string TemporaryPrefix(const std::string& destination_name) {
  if (destination_name.size() <= kLongName) return "." + destination_name + "-";
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(Fnv1a(destination_name)));
  return std::string(".out-") + hash + "-";
}

OutputFile::OutputFile(fs::path destination, Sync sync)
    : destination_(std::move(destination)), sync_(sync) {
  struct stat st;
  if (::lstat(destination_.c_str(), &st) != 0) {
    if (errno != ENOENT) throw CreateError(destination_, errno);
    // "folder/" names a folder, even one that is not there.
    if (destination_.filename().empty()) throw CreateError(destination_, ENOENT);
    OpenTemporary(destination_);
    return;
  }
  fs::path target = destination_;
  if (S_ISLNK(st.st_mode)) {
    if (::stat(destination_.c_str(), &st) != 0) throw CreateError(destination_, errno);
    if (S_ISREG(st.st_mode)) {
      std::error_code ec;
      target = fs::canonical(destination_, ec);
      if (ec) throw CreateError(destination_, ec.value());
    }
  }
  if (S_ISDIR(st.st_mode)) throw CreateError(destination_, EISDIR, FolderMessage(destination_));
  if (!S_ISREG(st.st_mode) && OpenDirect(target, S_ISFIFO(st.st_mode))) return;
  // A file replaced keeps its permissions (a private file stays private).
  if (S_ISREG(st.st_mode)) {
    CheckReplaceable(target, st, destination_);
    mode_ = st.st_mode & 0777;
  }
  OpenTemporary(target);
}

bool OutputFile::OpenDirect(const fs::path& target, bool fifo) {
  UniqueFd fd;
  if (fifo) {
    // A FIFO without a reader: tried without waiting, again every 50 ms
    // until a reader comes, so that an interrupt (at any moment, before
    // the open too) ends the wait.
    for (;;) {
      fd = UniqueFd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (fd || errno != ENXIO) break;
      if (WriteDeadlineBegun()) throw CreateError(destination_, EINTR);
      ::usleep(50 * 1000);
    }
  } else {
    fd = UniqueFd(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  }
  if (!fd) {
    if (errno == EISDIR) throw CreateError(destination_, EISDIR, FolderMessage(destination_));
    throw CreateError(destination_, errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) throw CreateError(destination_, errno);
  // Replaced by a regular file since it was looked at: take the usual way.
  if (S_ISREG(st.st_mode)) return false;
  // Writes wait for a slow reader in slices, so that an ending can give up
  // on one that takes nothing (write_deadline.h). The flag is this open's
  // own: a FIFO or /dev/stdout opened here is a description of its own.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
    throw CreateError(destination_, errno);
  target_ = target;
  fd_ = std::move(fd);
  return true;
}

void OutputFile::OpenTemporary(const fs::path& target) {
  stale_removed_ = RemoveStaleTemporaries(target);
  std::string pattern = (FolderOf(target) / TemporaryPrefix(target.filename().string())).string();
  pattern.append(kRandomChars, 'X');
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) throw CreateError(destination_, errno);
  temporary_ = pattern;
  target_ = target;
  fd_ = std::move(fd);
  // Marks it as in use, so that no other run takes it for a stale one.
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    Discard();
    throw CreateError(destination_, err);
  }
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : destination_(std::move(other.destination_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::move(other.fd_)),
      sync_(other.sync_),
      mode_(other.mode_),
      done_(std::exchange(other.done_, true)),
      stale_removed_(other.stale_removed_) {
  other.temporary_.clear();
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    Discard();
    destination_ = std::move(other.destination_);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    fd_ = std::move(other.fd_);
    sync_ = other.sync_;
    mode_ = other.mode_;
    done_ = std::exchange(other.done_, true);
    stale_removed_ = other.stale_removed_;
  }
  return *this;
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Write(const void* data, std::size_t size) {
  if (!fd_) throw WriteError(destination_, EBADF);
  WriteAll(fd_.get(), data, size, destination_);
}

void WriteAll(int fd, const void* data, std::size_t size, const fs::path& shown) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitWritable(fd)) continue;
      throw WriteError(shown, ETIMEDOUT,
                       "gave up writing " + QuotePath(shown) + ": it took nothing for " +
                           std::to_string(kWriteGrace.count() / 1000) +
                           " s after the run was interrupted");
    }
    if (n < 0) throw WriteError(shown, errno);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::Commit() {
  if (done_) throw WriteError(destination_, EBADF);
  int err = 0;
  if (!direct()) {
    if (::fchmod(fd_.get(), mode_ != 0 ? mode_ : CreationMode()) != 0) err = errno;
    if (err == 0 && sync_ == Sync::kYes && ::fsync(fd_.get()) != 0) err = errno;
  }
  const int close_err = fd_.Close();
  if (err == 0) err = close_err;
  if (err == 0 && !direct() && ::rename(temporary_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    Discard();
    throw WriteError(destination_, err);
  }
  temporary_.clear();
  done_ = true;
}

void OutputFile::Discard() {
  fd_.Reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  done_ = true;
}

int RemoveStaleTemporaries(const fs::path& destination) {
  const std::string prefix = TemporaryPrefix(destination.filename().string());
  UniqueFd folder(::open(FolderOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return 0;
  DIR* dir = ::fdopendir(::dup(folder.get()));
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kRandomChars || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    bool random = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
      random = random && IsRandomChar(name[i]);
    if (!random) continue;
    // Only a regular file of ours (O_NOFOLLOW: never what a planted link
    // names), and only if no writer holds it.
    UniqueFd fd(::openat(folder.get(), name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) continue;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the same file under that name.
    struct stat now;
    if (::fstatat(folder.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != st.st_dev || now.st_ino != st.st_ino)
      continue;
    if (::unlinkat(folder.get(), name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

UniqueFd OpenFolder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throw CreateError(folder, errno);
  return fd;
}

UniqueFd CreateInFolder(int folder_fd, const std::string& name, const fs::path& shown,
                        mode_t mode) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    throw WriteError(shown, EINVAL);
  UniqueFd fd(::openat(folder_fd, name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd) throw WriteError(shown, errno);
  return fd;
}

UniqueFd CreateTemporaryInFolder(int folder_fd, const std::string& prefix, std::string& name,
                                 const fs::path& shown) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t random[kRandomChars];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      if (errno == EINTR) continue;
      throw WriteError(shown, errno);
    }
    std::string candidate = prefix;
    for (uint8_t r : random) candidate += kChars[r % (sizeof kChars - 1)];
    UniqueFd fd(::openat(folder_fd, candidate.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (fd) {
      name = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) throw WriteError(shown, errno);
  }
  throw WriteError(shown, EEXIST);
}

bool PublishInFolder(int folder_fd, const std::string& temporary, const std::string& name,
                     const fs::path& shown) {
  if (::fchmodat(folder_fd, temporary.c_str(), CreationMode(), 0) != 0)
    throw WriteError(shown, errno);
#if defined(RENAME_NOREPLACE)  // not in every C library (the web build's has none)
  if (::renameat2(folder_fd, temporary.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) throw WriteError(shown, errno);
#endif
  // No RENAME_NOREPLACE here: a hard link also fails rather than replace.
  if (::linkat(folder_fd, temporary.c_str(), folder_fd, name.c_str(), 0) != 0) {
    if (errno == EEXIST) return false;
    throw WriteError(shown, errno);
  }
  ::unlinkat(folder_fd, temporary.c_str(), 0);
  return true;
}

}  // namespace host
