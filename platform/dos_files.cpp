#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>
#include <vector>

#include "platform/machine.h"
#include "platform/runtime.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of `folder` whose name matches `name` without regard to case;
// an exact match wins over the others.
bool FindEntry(const fs::path& folder, std::string_view name, fs::path& found) {
  std::error_code ec;
  if (fs::exists(folder / std::string(name), ec)) {
    found = folder / std::string(name);
    return true;
  }
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameName(it->path().filename().string(), name)) {
      found = it->path();
      return true;
    }
  }
  return false;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Opens a regular file for reading, or gives the result code. The open
// never waits: O_NONBLOCK makes a FIFO without a writer open at once (and a
// socket fail at once), and it is cleared again once the file is known to
// be regular. A FIFO, socket or device is a file this DOS does not have.
// The host opens its inputs the same way (host/output/input_file.h); the
// emulated PC, which sees nothing of the host, keeps its own for the DOS
// result codes it gives.
std::FILE* OpenRegularFile(const fs::path& host, uint16_t& result) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    result = err == ENOENT || err == ENXIO || err == ENODEV || err == ELOOP ? kFileNotFound
             : err == EMFILE || err == ENFILE                               ? kTooManyOpenFiles
                                                                            : kAccessDenied;
    return nullptr;
  }
  struct stat st;
  int flags = -1;
  result = 0;
  if (::fstat(fd, &st) != 0)
    result = kAccessDenied;
  else if (S_ISDIR(st.st_mode))
    result = kAccessDenied;
  else if (!S_ISREG(st.st_mode))
    result = kFileNotFound;
  else if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    result = kAccessDenied;
  std::FILE* f = result == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (result == 0) result = kTooManyOpenFiles;
    ::close(fd);
  }
  return f;
}

// How close a failed lookup came: a folder where the file should be, a
// missing file in a folder that is there, a missing folder.
int Closeness(uint16_t result) {
  return result == kAccessDenied ? 3 : result == kFileNotFound ? 2 : 1;
}

// A DOS path as its drive letter and its components.
char SplitDrive(std::string_view& dos_path) {
  char drive = 'C';  // the current drive, whose current folder is its root
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
    dos_path.remove_prefix(2);
  }
  return drive;
}

// Looks `parts` up under `root`: 0 and the host file, or a result code.
// `reached` is the deepest entry found, for messages.
uint16_t ResolveUnder(const fs::path& root, const std::vector<std::string_view>& parts,
                      fs::path& host, std::vector<fs::path>* reached = nullptr) {
  std::vector<fs::path> trail{root};
  const auto stop = [&](uint16_t result, size_t at) {
    if (reached) {
      fs::path shown = trail.back();
      for (size_t i = at; i < parts.size(); ++i) shown /= std::string(parts[i]);
      reached->push_back(shown);
    }
    return result;
  };
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const std::string_view part = parts[i];
    if (part.find('\0') != std::string_view::npos)
      return stop(last ? kFileNotFound : kPathNotFound, i);
    if (part == ".") {
      if (last) return stop(kAccessDenied, i + 1);  // the folder itself
      continue;
    }
    if (part == "..") {
      if (trail.size() == 1) return stop(kPathNotFound, i);  // never above the root
      trail.pop_back();
      if (last) return stop(kAccessDenied, i + 1);
      continue;
    }
    fs::path entry;
    if (!FindEntry(trail.back(), part, entry)) return stop(last ? kFileNotFound : kPathNotFound, i);
    std::error_code ec;
    const bool folder = fs::is_directory(entry, ec);
    if (!last && !folder) return stop(kPathNotFound, i);
    trail.push_back(entry);
    if (last && folder) return stop(kAccessDenied, i + 1);
    // Only a regular file is a file here: a FIFO or a device in an earlier
    // folder hides nothing of a later one.
    if (last && !fs::is_regular_file(entry, ec)) return stop(kFileNotFound, i + 1);
  }
  host = trail.back();
  if (reached) reached->push_back(host);
  return 0;
}

}  // namespace

void DosFiles::MapDrive(char letter, DriveFolders folders) {
  drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = std::move(folders);
}

std::string DosFiles::Key(std::string_view dos_path) {
  std::string key(1, SplitDrive(dos_path));
  for (std::string_view part : Components(dos_path)) {
    key += '\\';
    for (char ch : part) key += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return key;
}

void DosFiles::ReplaceFile(std::string_view dos_path, fs::path host_file) {
  replaced_[Key(dos_path)] = Replacement{std::move(host_file), {}};
}

void DosFiles::ReplaceFile(std::string_view dos_path, std::vector<uint8_t> contents) {
  replaced_[Key(dos_path)] = Replacement{{}, std::move(contents)};
}

void DosFiles::Reset() {
  for (std::FILE*& f : open_) {
    if (f) std::fclose(f);
    f = nullptr;
  }
  drives_.clear();
  replaced_.clear();
  last_failed_.reset();
}

uint16_t DosFiles::Resolve(std::string_view dos_path, fs::path& host) const {
  const char drive = SplitDrive(dos_path);
  const auto root = drives_.find(drive);
  if (root == drives_.end() || root->second.folders.empty()) return kPathNotFound;
  const std::vector<std::string_view> parts = Components(dos_path);
  if (parts.empty()) return kFileNotFound;
  uint16_t closest = kPathNotFound;
  for (const fs::path& folder : root->second.folders) {
    const uint16_t result = ResolveUnder(folder, parts, host);
    if (result == 0) return 0;
    if (Closeness(result) > Closeness(closest)) closest = result;
  }
  return closest;
}

std::vector<fs::path> DosFiles::Candidates(std::string_view dos_path) const {
  std::vector<fs::path> found;
  const char drive = SplitDrive(dos_path);
  const auto root = drives_.find(drive);
  if (root == drives_.end()) return found;
  const std::vector<std::string_view> parts = Components(dos_path);
  fs::path host;
  for (const fs::path& folder : root->second.folders) ResolveUnder(folder, parts, host, &found);
  return found;
}

uint16_t DosFiles::Locate(std::string_view dos_path, bool handle_free, std::FILE*& file) {
  file = nullptr;
  uint16_t result = 0;
  fs::path host;
  const auto it = replaced_.find(Key(dos_path));
  if (it == replaced_.end()) {
    result = Resolve(dos_path, host);
    if (result != 0) return result;
  } else {
    host = it->second.host_file;
  }
  if (!handle_free) return kTooManyOpenFiles;
  if (!host.empty()) {
    file = OpenRegularFile(host, result);
    return result;
  }
  // fmemopen wants at least one byte; an empty file is an empty temporary.
  std::vector<uint8_t>& bytes = it->second.contents;
  file = bytes.empty() ? std::tmpfile() : ::fmemopen(bytes.data(), bytes.size(), "rb");
  return file ? 0 : kTooManyOpenFiles;
}

uint16_t DosFiles::Open(std::string_view dos_path, int& handle) {
  int free_handle = -1;
  for (int i = 0; i < kHandles && free_handle < 0; ++i)
    if (!open_[i]) free_handle = i;
  std::FILE* f = nullptr;
  const uint16_t result = Locate(dos_path, free_handle >= 0, f);
  if (result != 0) {
    last_failed_ = FailedOpen{std::string(dos_path), result, Candidates(dos_path)};
    return result;
  }
  open_[free_handle] = f;
  position_[free_handle] = 0;
  handle = free_handle;
  return 0;
}

uint16_t DosFiles::Size(int handle, int32_t& size) {
  if (handle < 0 || handle >= kHandles || !open_[handle]) return kInvalidHandle;
  std::FILE* f = open_[handle];
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return kReadFault;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, here, SEEK_SET) != 0) return kReadFault;
  // DOS sizes are 32-bit; a larger host file is reported as the largest.
  size = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
  return 0;
}

uint16_t DosFiles::Seek(int handle, int32_t position) {
  if (handle < 0 || handle >= kHandles || !open_[handle]) return kInvalidHandle;
  if (position >= 0 && position == position_[handle]) return 0;
  // DOS takes the position as unsigned: a negative one lies far past the end
  // of any file, where a read finds nothing.
  const int moved = position < 0 ? std::fseek(open_[handle], 0, SEEK_END)
                                 : std::fseek(open_[handle], position, SEEK_SET);
  if (moved != 0) return kReadFault;
  position_[handle] = position < 0 ? -1 : position;
  return 0;
}

uint16_t DosFiles::Read(int handle, void* buffer, uint32_t count, uint32_t& done) {
  if (handle < 0 || handle >= kHandles || !open_[handle]) return kInvalidHandle;
  std::FILE* f = open_[handle];
  done = static_cast<uint32_t>(std::fread(buffer, 1, count, f));
  if (position_[handle] >= 0) position_[handle] += done;
  if (done < count && std::ferror(f)) {
    std::clearerr(f);
    return kReadFault;
  }
  std::clearerr(f);
  return 0;
}

uint16_t DosFiles::Close(int handle) {
  if (handle < 0 || handle >= kHandles || !open_[handle]) return kInvalidHandle;
  std::fclose(open_[handle]);
  open_[handle] = nullptr;
  return 0;
}

int DosFiles::open_count() const {
  int n = 0;
  for (std::FILE* f : open_) n += f != nullptr;
  return n;
}

// The language's file calls. A file opened with record size r reads and
// positions in records of r bytes.

void Assign(File& f, std::string_view name) {
  f.name = std::string(name);
  f.handle = -1;
}

uint16_t TryReset(File& f, uint16_t record_size) {
  DosFiles& files = TheMachine().files;
  if (f.handle >= 0) {
    files.Close(f.handle);
    f.handle = -1;
  }
  f.record_size = record_size == 0 ? 1 : record_size;
  int handle = -1;
  const uint16_t result = files.Open(f.name, handle);
  if (result == 0) f.handle = handle;
  return result;
}

void Reset(File& f, uint16_t record_size, Where where) {
  if (uint16_t result = TryReset(f, record_size)) RunError(result, where);
}

int32_t FileSize(File& f, Where where) {
  int32_t bytes = 0;
  if (uint16_t result = TheMachine().files.Size(f.handle, bytes)) RunError(result, where);
  return bytes / f.record_size;
}

void BlockRead(File& f, void* buffer, uint32_t count, Where where) {
  const uint32_t bytes = count * f.record_size;
  uint32_t done = 0;
  if (uint16_t result = TheMachine().files.Read(f.handle, buffer, bytes, done))
    RunError(result, where);
  if (done < bytes) RunError(kDiskReadError, where);
}

void Seek(File& f, int32_t record, Where where) {
  if (uint16_t result = TheMachine().files.Seek(f.handle, record * f.record_size))
    RunError(result, where);
}

void Read(File& f, uint8_t& value, Where where) {
  BlockRead(f, &value, 1, where);
}

void Close(File& f, Where where) {
  if (uint16_t result = TheMachine().files.Close(f.handle)) RunError(result, where);
  f.handle = -1;
}

}  // namespace platform
