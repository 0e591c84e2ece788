/*
 * Turns a drive folder and a picture slot into an open folder descriptor and a file name, then
 * writes or removes the picture relative to that descriptor. OpenInstallPath comes first; the
 * other two functions take its result and do not resolve the path again, so renaming the folder in
 * between does not redirect them. The full path serves messages only. WriteInstalled needs the
 * descriptor open, which OpenInstallPath ensures when called with create.
 */
#include "tools/install_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "tools/file_io.h"

namespace pcxkit {
namespace {

namespace fs = std::filesystem;

// Compares byte by byte. The casts matter: tolower is undefined for negative values, which a plain
// char of 128 or more can be.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The entry of the open folder named `name` in any case (the exact name
// first), or `name` itself when there is none.
std::string Lookup(int folder, std::string_view name) {
  // closedir also closes the descriptor it reads from, so the listing uses a duplicate and the
  // caller's folder stays open. Both share one read position, so each descriptor is listed just
  // once here.
  const int copy = ::dup(folder);
  if (copy < 0) return std::string(name);
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return std::string(name);
  }
  std::vector<std::string> entries;
  while (const dirent* e = ::readdir(dir)) entries.emplace_back(e->d_name);
  ::closedir(dir);
  // A folder on the host may hold both "zips" and "ZIPS". The exact spelling wins; otherwise the
  // first match in directory order is taken.
  if (std::find(entries.begin(), entries.end(), name) != entries.end()) return std::string(name);
  for (const std::string& e : entries)
    if (SameLetters(e, name)) return e;
  return std::string(name);
}

scaler::Error Refused(scaler::ExitCode code, const fs::path& shown, const std::string& why) {
  return scaler::Error(code, "will not install through " + Quote(shown) + ": " + why);
}

}  // namespace

InstallPath OpenInstallPath(const fs::path& drive, const PictureSlot& slot, bool create) {
  // To install, the picture cannot be created; to uninstall, the tool's own
  // failure.
  const scaler::ExitCode code =
      create ? scaler::ExitCode::kCannotCreate : scaler::ExitCode::kFailure;
  host::UniqueFd drive_fd(::open(drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!drive_fd) {
    if (errno == ENOENT || errno == ENOTDIR)
      throw scaler::Error(code, "drive folder " + Quote(drive) + " does not exist");
    throw scaler::Error(code, "cannot open " + Quote(drive) + ": " + std::strerror(errno));
  }
  InstallPath out;
  const std::string folder = Lookup(drive_fd.get(), slot.folder);
  const fs::path folder_shown = drive / folder;
  struct stat st;
  if (::fstatat(drive_fd.get(), folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      throw scaler::Error(code, "cannot open " + Quote(folder_shown) + ": " + std::strerror(errno));
    // Returns with no folder descriptor and exists false, which RemoveInstalled reports as nothing
    // to remove.
    if (!create) {
      out.shown = folder_shown / slot.file;
      return out;
    }
    // EEXIST means that something appeared at the name since the check above. It is accepted here
    // because the openat below still refuses a link or a plain file.
    if (::mkdirat(drive_fd.get(), folder.c_str(), 0777) != 0 && errno != EEXIST)
      throw scaler::Error(code,
                          "cannot create " + Quote(folder_shown) + ": " + std::strerror(errno));
  } else if (S_ISLNK(st.st_mode)) {
    throw Refused(code, folder_shown,
                  "it is a link, and the picture goes only into the drive itself");
  } else if (!S_ISDIR(st.st_mode)) {
    throw scaler::Error(code, Quote(folder_shown) + " is not a folder");
  }
  // The entry can change after fstatat, so the open itself refuses links again. From here on the
  // descriptor, not the name, identifies the folder.
  out.folder = host::UniqueFd(
      ::openat(drive_fd.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!out.folder) {
    if (errno == ELOOP || errno == ENOTDIR)
      throw Refused(code, folder_shown,
                    "it is a link, and the picture goes only into the drive itself");
    throw scaler::Error(code, "cannot open " + Quote(folder_shown) + ": " + std::strerror(errno));
  }
  out.name = Lookup(out.folder.get(), slot.file);
  out.shown = folder_shown / out.name;
  // A missing file is no error in either mode: exists stays false and the name is the slot's own.
  if (::fstatat(out.folder.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode))
      throw Refused(code, out.shown,
                    "it is a link, and the picture goes only into the drive itself");
    if (!S_ISREG(st.st_mode))
      throw scaler::Error(code, Quote(out.shown) + " is not a regular file");
    out.exists = true;
  } else if (errno != ENOENT) {
    throw scaler::Error(code, "cannot open " + Quote(out.shown) + ": " + std::strerror(errno));
  }
  return out;
}

void WriteInstalled(const InstallPath& path, std::span<const uint8_t> bytes) {
  const int folder = path.folder.get();
  // A private temporary: O_EXCL and O_NOFOLLOW, so nothing planted under its
  // name is followed.
  std::random_device random;
  std::string temporary;
  host::UniqueFd fd;
  // A name already taken gets another random suffix, up to 100 tries; other errors end the loop at
  // once. The value 0x2A gives "00002a", so GEN3.PCX is first written as ".GEN3.PCX-00002a". Six
  // digits and the NUL fit the 8 bytes. The temporary sits in the target folder because a rename
  // cannot cross file systems.
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%06x", random() & 0xFFFFFF);
    temporary = "." + path.name + "-" + suffix;
    fd = host::UniqueFd(::openat(folder, temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    // No temporary: the picture cannot be created.
    if (!fd && errno != EEXIST) throw host::CreateError(path.shown, errno);
  }
  if (!fd) throw host::CreateError(path.shown, EEXIST);
  // Once it is made, a failure is a failed write.
  const auto abandon = [&](int error) {
    // The error arrives by value, so the close and unlink here cannot overwrite the errno being
    // reported.
    fd.Reset();
    ::unlinkat(folder, temporary.c_str(), 0);
    return host::WriteError(path.shown, error);
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw abandon(errno);
    done += static_cast<size_t>(n);
  }
  // Data is flushed and the descriptor closed before the rename, since either step can still
  // report a failed write. Until the rename, the old picture stays untouched under its name.
  if (::fsync(fd.get()) != 0) throw abandon(errno);
  if (const int error = fd.Close()) throw abandon(error);
  // Replaces whatever is at the name now without following it: a link
  // planted since the check above is replaced, never written through.
  if (::renameat(folder, temporary.c_str(), folder, path.name.c_str()) != 0) throw abandon(errno);
}

bool RemoveInstalled(const InstallPath& path) {
  if (!path.folder || !path.exists) return false;
  if (::unlinkat(path.folder.get(), path.name.c_str(), 0) == 0) return true;
  // The file vanished after OpenInstallPath saw it, which counts as nothing to remove.
  if (errno == ENOENT) return false;
  throw scaler::Error(scaler::ExitCode::kFailure,
                      "cannot remove " + Quote(path.shown) + ": " + std::strerror(errno));
}

}  // namespace pcxkit
