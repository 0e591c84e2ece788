// DOS files, read only. A DOS path such as C:\zips\gen3.pcx is looked up
// under the host folders mapped to its drive, one component at a time, with
// letters matched without regard to case and never above the drive's root.
// A drive may have several folders, searched file by file in order: a file
// in an earlier one hides the file of the same path in a later one (the
// user's drive over the shipped one); only a regular file hides one, a FIFO or
// a device does not. Nothing is ever written or created.
//
// One DOS path can be given other contents than the drive's (a picture named
// on the command line): a host file of its own, or bytes held in memory.
//
// Only regular files open. A FIFO, a socket or a device is "file not found"
// (2), as a DOS without that device would say, and the open never waits for
// one: it is made with O_NONBLOCK, checked with fstat, and only a regular
// file is then read (blocking again).
//
// Opening reports its outcome as a DOS result code (2 no such file, 3 no
// such path, 4 no free handle, 5 access refused, a folder included); the
// calls after it end the program through the run-time's error termination
// (100 for a read that returns fewer bytes than asked).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/source_location.h"

namespace platform {

enum DosError : uint16_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kReadFault = 30,
  kDiskReadError = 100,
};

// The host folders of one drive, searched in order.
struct DriveFolders {
  DriveFolders() = default;
  DriveFolders(std::filesystem::path folder) : folders{std::move(folder)} {}
  DriveFolders(std::vector<std::filesystem::path> list) : folders(std::move(list)) {}
  std::vector<std::filesystem::path> folders;
};

// An open that failed: the DOS path, its result code, and the host files
// it would have been, one per folder of its drive.
struct FailedOpen {
  std::string dos_path;
  uint16_t result = 0;
  std::vector<std::filesystem::path> looked_for;
};

class DosFiles {
 public:
  static constexpr int kHandles = 15;

  void MapDrive(char letter, DriveFolders folders);
  // `dos_path` opens `host_file` instead of what the drive holds.
  void ReplaceFile(std::string_view dos_path, std::filesystem::path host_file);
  // `dos_path` opens these bytes instead of what the drive holds.
  void ReplaceFile(std::string_view dos_path, std::vector<uint8_t> contents);
  void Reset();  // closes every file, forgets the drives and the replacements

  // The host file a DOS path names, or a result code (2, 3 or 5). The first
  // folder of the drive that holds the file wins; when none does, the code
  // of the folder that came closest (5, then 2, then 3).
  uint16_t Resolve(std::string_view dos_path, std::filesystem::path& host) const;
  // The host files a DOS path would be in each folder of its drive, for
  // messages: the components as found, the rest as written.
  std::vector<std::filesystem::path> Candidates(std::string_view dos_path) const;

  // Result code 0 and a handle, or the result code of the failure.
  uint16_t Open(std::string_view dos_path, int& handle);
  // These return 0 or a result code.
  uint16_t Size(int handle, int32_t& size);
  uint16_t Seek(int handle, int32_t position);
  uint16_t Read(int handle, void* buffer, uint32_t count, uint32_t& done);
  uint16_t Close(int handle);
  int open_count() const;
  // The last open that failed since the machine was switched on, if any.
  const std::optional<FailedOpen>& last_failed_open() const { return last_failed_; }

  ~DosFiles() { Reset(); }

 private:
  // A DOS path in one spelling: the drive letter, the components upper case.
  static std::string Key(std::string_view dos_path);
  // Opens what `dos_path` names, or gives the result code of the failure.
  uint16_t Locate(std::string_view dos_path, bool handle_free, std::FILE*& file);

  std::map<char, DriveFolders> drives_;
  struct Replacement {
    std::filesystem::path host_file;  // empty: `contents`
    std::vector<uint8_t> contents;
  };
  std::map<std::string, Replacement> replaced_;
  std::optional<FailedOpen> last_failed_;
  std::FILE* open_[kHandles] = {};
  // Where each open file stands, so that positioning a file where it
  // already is costs no system call (the palette is read one byte a seek).
  int64_t position_[kHandles] = {};
};

// A file variable of the programs' language: a name bound with Assign, a
// handle while open, and the record size given to Reset.
struct File {
  std::string name;
  int handle = -1;
  uint16_t record_size = 128;
};

void Assign(File& f, std::string_view name);
// Opens an existing file; the outcome is returned as a result code.
uint16_t TryReset(File& f, uint16_t record_size);
// Opens an existing file, ending the program on failure.
void Reset(File& f, uint16_t record_size, Where where = Where::current());
int32_t FileSize(File& f, Where where = Where::current());
// Reads `count` records, ending the program with 100 when fewer come.
void BlockRead(File& f, void* buffer, uint32_t count, Where where = Where::current());
void Seek(File& f, int32_t record, Where where = Where::current());
// Reads one record of a file of bytes.
void Read(File& f, uint8_t& value, Where where = Where::current());
void Close(File& f, Where where = Where::current());

}  // namespace platform
