// Output files that take nothing that is not theirs.
//
// An OutputFile is opened for a destination path and written through fd()
// or Write():
//
// - A destination that is missing or a regular file is written to a short
//   private temporary in the same folder (made by mkstemp, so O_EXCL: a
//   symlink planted under that name is never followed), and Commit() renames
//   it over the destination. Without Commit() the temporary is removed, so
//   the destination is either whole or as it was. A file that exists is
//   replaced only where the user could write it in place: one they may not
//   write, or another user's in a sticky folder, is refused at the open.
// - A destination that exists and is not a regular file (a character device,
//   a FIFO, a socket, /dev/stdout on a pipe or a terminal) is written into
//   directly: opened O_WRONLY | O_NOCTTY, never truncated, never replaced. A
//   FIFO without a reader waits for one, as a shell's redirection does,
//   until an interrupt (write_deadline.h) ends the wait. Writes wait for a slow reader, and give up
//   once an ending's deadline has passed (write_deadline.h).
// - A folder is refused: "'PATH' is a folder".
// - A symlink at the destination is the user's own (the destination is a
//   path the user named): what it leads to is written, by the rules above.
//   A regular file reached through it is replaced by a temporary made in the
//   folder of the file itself, so the link stays a link; this is also what
//   makes /dev/stdout redirected to a file work. A link that leads nowhere is
//   refused.
//
// The temporary's name is ".NAME-XXXXXX", or ".out-HHHHHHHH-XXXXXX" (a hash
// of NAME) when NAME is long, so that any valid destination name works. The
// writer holds an flock on its temporary; a temporary of the same pattern
// that nobody holds was left by a killed run, and opening the same output
// again removes it.
//
// Failures throw scaler::Error (WriteError), which carries the path and the system's reason.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "host/exit_codes.h"

namespace host {

// The path in single quotes, control characters escaped, for messages.
std::string QuotePath(const std::filesystem::path& path);

// A failure to write an output, exit code ExitCode::kIoError, carrying the
// path and errno: "cannot write 'PATH': REASON", REASON being
// strerror(error); or a message of its own, for faults the system does not
// name.
scaler::Error WriteError(const std::filesystem::path& path, int error);
scaler::Error WriteError(const std::filesystem::path& path, int error, const std::string& message);
// A failure to create an output or to take the place of the file there, in
// the same words, exit code ExitCode::kCannotCreate.
scaler::Error CreateError(const std::filesystem::path& path, int error);
scaler::Error CreateError(const std::filesystem::path& path, int error, const std::string& message);

// A file descriptor closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();
  void Reset();
  // Closes now and returns close()'s errno, or 0.
  int Close();

 private:
  int fd_ = -1;
};

class OutputFile {
 public:
  enum class Sync { kNo, kYes };  // kYes: fsync before the rename

  // Opens the destination; throws scaler::Error.
  explicit OutputFile(std::filesystem::path destination, Sync sync = Sync::kNo);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without Commit, removes the temporary (a device stays as written).
  ~OutputFile();

  // Stays owned by this object; give a library that closes its handle a dup().
  int fd() const { return fd_.get(); }
  const std::filesystem::path& destination() const { return destination_; }
  // True for a device, FIFO or socket written in place.
  bool direct() const { return temporary_.empty(); }
  const std::filesystem::path& temporary() const { return temporary_; }
  // Stale temporaries of this destination removed when it was opened.
  int stale_removed() const { return stale_removed_; }

  // Writes all of it (partial writes and EINTR retried); throws scaler::Error.
  void Write(const void* data, std::size_t size);
  void Write(std::span<const std::uint8_t> bytes) { Write(bytes.data(), bytes.size()); }

  // Finishes the file: closes it and, for a temporary, renames it over the
  // destination, with the permissions of the file it replaces or else those
  // a new file gets (0666 less the umask).
  void Commit();
  // Gives up: closes the file and removes the temporary.
  void Discard();

 private:
  void OpenTemporary(const std::filesystem::path& target);
  bool OpenDirect(const std::filesystem::path& target, bool fifo);

  std::filesystem::path destination_;
  std::filesystem::path target_;     // what Commit renames over
  std::filesystem::path temporary_;  // empty when direct
  UniqueFd fd_;
  Sync sync_ = Sync::kNo;
  mode_t mode_ = 0;  // of the file replaced; 0: a new file's mode
  bool done_ = false;
  int stale_removed_ = 0;
};

// Throws scaler::Error naming `shown` unless the existing regular file `target`
// (whose status is `st`) is the user's to replace: one they could write in
// place, and in a sticky folder their own (or the folder's). OutputFile
// checks this before it makes a temporary; a capture for its earlier files.
void CheckReplaceable(const std::filesystem::path& target, const struct stat& st,
                      const std::filesystem::path& shown);

// The pattern OutputFile gives the temporary for `destination_name`: the
// part before the six characters mkstemp fills in, e.g. ".out.gif-".
std::string TemporaryPrefix(const std::string& destination_name);

// Removes temporaries of the pattern of `destination` left in its folder by
// a killed run: regular files of this user that no running writer holds.
// Returns how many it removed; never throws.
int RemoveStaleTemporaries(const std::filesystem::path& destination);

// Writes all of it to `fd` (partial writes and EINTR retried); throws
// scaler::Error naming `shown`.
void WriteAll(int fd, const void* data, std::size_t size, const std::filesystem::path& shown);

// Opens a folder to create files in with CreateInFolder; throws scaler::Error.
UniqueFd OpenFolder(const std::filesystem::path& folder);

// Creates the new file `name` (no '/') in the folder open as folder_fd,
// refusing any existing entry, a symlink included: openat with
// O_CREAT | O_EXCL | O_NOFOLLOW. `shown` is the path named in errors.
UniqueFd CreateInFolder(int folder_fd, const std::string& name, const std::filesystem::path& shown,
                        mode_t mode = 0666);

// Creates a new private file (mode 0600) named `prefix` and six random
// characters in the folder open as folder_fd, as mkstemp does but relative
// to the folder: O_EXCL | O_NOFOLLOW. Sets `name` to its name.
UniqueFd CreateTemporaryInFolder(int folder_fd, const std::string& prefix, std::string& name,
                                 const std::filesystem::path& shown);

// Gives the file `temporary` of the folder open as folder_fd the name `name`,
// unless an entry (of any kind, a symlink included) already has it: renameat2
// with RENAME_NOREPLACE, or where the file system has no such rename, a hard
// link and the temporary's removal. Returns false when the name is taken;
// throws scaler::Error on any other failure. Sets the mode a new file gets
// (0666 less the umask) first.
bool PublishInFolder(int folder_fd, const std::string& temporary, const std::string& name,
                     const std::filesystem::path& shown);

}  // namespace host
