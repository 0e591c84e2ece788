/*
 * Saves each shown frame as files in a folder and lists them in frames.tsv. The constructor checks
 * the folder, Start clears and opens it, and OnFrame copies the screen into a task for the
 * workers, queueing a slot that the task marks when its files are written or have failed.
 * WriteLanded moves finished slots from the front of the queue into the index, while Settle waits
 * for the tasks, deals with the slots left and closes the index. An open index_ means the capture
 * is running: without it OnFrame, Settle and Finish return at once.
 */
#include "host/record/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/exit_codes.h"
#include "host/png/png_writer.h"
#include "host/record/workers.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// While the capture starts: the folder cannot be taken for it.
[[noreturn]] void Fail(const fs::path& path, int error) {
  throw CreateError(path, error);
}

[[noreturn]] void FailCreate(const fs::path& dir, int error) {
  throw scaler::Error(ExitCode::kCannotCreate, "cannot create capture folder " + QuotePath(dir) +
                                                   ": " + std::strerror(error));
}

// The entries of a capture's names that are not regular files: a capture
// neither removes nor writes through them, so it cannot start.
void CheckEntries(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) Fail(dir, errno);
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (!IsCaptureFileName(name)) continue;
    struct stat st;
    // An entry that went away since it was read is skipped. Links are not followed, so a symbolic
    // link under a capture's name is refused below even if it leads to a regular file.
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      ::closedir(d);
      throw scaler::Error(
          ExitCode::kCannotCreate,
          "cannot write " + QuotePath(dir / name) + ": it is there and is not a file of a capture");
    }
    // A frame file or frames.tsv the user could not write in place is not
    // theirs to remove and make anew.
    try {
      CheckReplaceable(dir / name, st, dir / name);
    } catch (const scaler::Error&) {
      ::closedir(d);
      throw;
    }
  }
  ::closedir(d);
}

// Removes the regular files of an earlier capture; returns how many.
int RemoveEarlierCapture(int folder, const fs::path& dir) {
  // closedir closes the descriptor it was given, so the stream gets a duplicate. The folder's lock
  // belongs to the open file both share and outlives the duplicate.
  DIR* d = ::fdopendir(::dup(folder));
  if (d == nullptr) Fail(dir, errno);
  // Names are gathered first, so that nothing is removed while the folder is still being read.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    struct stat st;
    if (IsCaptureFileName(name) && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode))
      names.push_back(name);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : names) {
    if (::unlinkat(folder, name.c_str(), 0) == 0) {
      // A file that is already gone is neither an error nor counted.
      ++removed;
    } else if (errno != ENOENT) {
      Fail(dir / name, errno);
    }
  }
  return removed;
}

// Takes the folder for this run alone, or says who has it.
void LockFolder(int folder, const fs::path& dir) {
  // Does not wait: a lock held elsewhere comes back as EWOULDBLOCK. The lock lasts as long as the
  // folder stays open, so folder_ is kept for the whole capture.
  if (::flock(folder, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK)
    throw scaler::Error(ExitCode::kCannotCreate, "cannot capture into " + QuotePath(dir) +
                                                     ": another run is capturing into it");
  Fail(dir, errno);
}

// Writes a new file whole, or removes what it began.
void WriteNewFile(int folder, const std::string& name, const fs::path& shown,
                  std::span<const uint8_t> bytes) {
  UniqueFd fd = CreateInFolder(folder, name, shown);
  try {
    WriteAll(fd.get(), bytes.data(), bytes.size(), shown);
  } catch (const scaler::Error&) {
    fd.Reset();
    ::unlinkat(folder, name.c_str(), 0);
    throw;
  }
  // Closing can still report a write that failed late, so the file counts as written only after
  // it.
  if (const int error = fd.Close()) {
    ::unlinkat(folder, name.c_str(), 0);
    throw WriteError(shown, error);
  }
}

}  // namespace

bool IsCaptureFileName(const std::string& name) {
  if (name == "frames.tsv") return true;
  // NNNNN.png, NNNNN.txt or NNNNN.attr: five digits, or more without a
  // leading zero.
  const std::size_t dot = name.find('.');
  // Matches what OnFrame makes with %05d: 00042.png and 123456.png pass, 1234.png and 012345.png
  // do not. The extension runs from the first dot, so 00042.png.bak is not a capture's file and is
  // left alone.
  if (dot == std::string::npos || dot < 5) return false;
  const std::string ext = name.substr(dot);
  if (ext != ".png" && ext != ".txt" && ext != ".attr") return false;
  for (std::size_t i = 0; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return dot == 5 || name[0] != '0';
}

std::string TextFrame(const platform::Screen& screen) {
  std::string out;
  for (int row = 0; row < platform::kTextRows; ++row) {
    std::string line;
    for (int col = 0; col < platform::kTextColumns; ++col) {
      // A cell is two bytes, the character and then its colours; a zero character is written as a
      // blank to keep the columns in place.
      const uint8_t c = screen.text[static_cast<size_t>((row * platform::kTextColumns + col) * 2)];
      line += c == 0 ? ' ' : static_cast<char>(c);
    }
    // In a row of blanks nothing is found, and npos + 1 wraps to 0, which leaves an empty line.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

std::string TextColours(const platform::Screen& screen) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 0; row < platform::kTextRows; ++row) {
    for (int col = 0; col < platform::kTextColumns; ++col) {
      const uint8_t a =
          screen.text[static_cast<size_t>((row * platform::kTextColumns + col) * 2 + 1)];
      // Two digits a cell, high four bits first: 0x1F gives 1F. Rows are not trimmed, so the cell
      // at column col starts at character 2 * col.
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += '\n';
  }
  return out;
}

CaptureSink::CaptureSink(fs::path dir, int threads) : dir_(std::move(dir)) {
  if (dir_.empty()) FailCreate(dir_, ENOENT);
  // The folder, or the nearest of its parents that is there, must be a
  // folder this user may create files in.
  fs::path existing = dir_;
  struct stat st;
  // Climbs until something exists: for a/b/c with only a there, it tries a/b/c, a/b and a. A
  // relative path ends at the current folder, and an error other than ENOENT stops the climb.
  while (::stat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT || existing == ".") FailCreate(dir_, errno);
    const fs::path parent = existing.lexically_normal().parent_path();
    existing = parent.empty() || parent == existing ? fs::path(".") : parent;
  }
  if (!S_ISDIR(st.st_mode)) FailCreate(dir_, ENOTDIR);
  if (::access(existing.c_str(), W_OK | X_OK) != 0) FailCreate(dir_, errno);
  // A folder that is already there is locked before its entries are looked at, so they cannot be
  // those of a run still capturing. One that is not there is left for Start to create and lock.
  if (existing == dir_) {
    folder_ = OpenFolder(dir_);
    LockFolder(folder_.get(), dir_);
    CheckEntries(dir_);
  }
  workers_ = std::make_unique<Workers>(threads < 0 ? RecorderThreads() : threads);
  // One encoder for each worker slot, because an encoder's buffers cannot be shared by tasks that
  // run together.
  for (int i = 0; i < workers_->slots(); ++i) encoders_.push_back(std::make_unique<PngEncoder>());
}

CaptureSink::~CaptureSink() {
  // Tasks use the encoders and the folder's descriptor, so they must be done before any member
  // goes. An error found here is dropped, as a destructor has no one to tell; Finish is the call
  // that reports it.
  Settle();
  workers_.reset();
}

int CaptureSink::Start() {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) FailCreate(dir_, ec.value());
  if (!folder_) {
    folder_ = OpenFolder(dir_);
    LockFolder(folder_.get(), dir_);
  }
  // Runs under the lock, and before the index is created, since frames.tsv is itself one of the
  // names removed.
  const int removed = RemoveEarlierCapture(folder_.get(), dir_);
  index_ = CreateInFolder(folder_.get(), "frames.tsv", dir_ / "frames.tsv");
  return removed;
}

void CaptureSink::ThrowIfFailed() {
  try {
    // Brings a worker's failure to the calling thread. The capture is settled before the error
    // goes on, so the frames that can be kept are listed and later frames are ignored.
    workers_->RethrowFailure();
  } catch (const scaler::Error&) {
    Settle();
    throw;
  } catch (const std::exception& e) {
    Settle();
    throw scaler::Error(ExitCode::kIoError, e.what());
  }
}

void CaptureSink::OnFrame(const Frame& frame) {
  if (!index_) return;  // settled after a failure that has been reported
  ThrowIfFailed();
  char name[32];
  const bool graphics = frame.screen.graphics();
  // Frame 7 becomes 00007.png or 00007.txt; from 100000 on the name simply grows.
  std::snprintf(name, sizeof name, "%05d.%s", frame.number, graphics ? "png" : "txt");
  char line[64];
  std::snprintf(line, sizeof line, "%d\t%llu\t%s\t", frame.number,
                static_cast<unsigned long long>(frame.clock_ms), graphics ? "13h" : "3");
  auto slot = std::make_shared<Slot>();
  slot->name = name;
  if (!graphics) slot->colours = slot->name.substr(0, slot->name.size() - 4) + ".attr";
  slot->line = std::string(line) + name + "\n";
  // The queue and the task share the slot, so it stays valid whichever lets go of it first. Slots
  // are queued in the order frames arrive, which becomes the order of the index.
  slots_.push_back(slot);

  const int folder = folder_.get();
  const fs::path shown = dir_ / name;
  // The task marks its slot, whatever becomes of the file.
  const auto mark = [slot](auto&& write) {
    try {
      write();
    } catch (...) {
      // The state is set before the error goes on to the workers, so Settle sees a failed frame
      // even though the error itself is reported through ThrowIfFailed.
      slot->state.store(Slot::kFailed, std::memory_order_release);
      throw;
    }
    slot->state.store(Slot::kWritten, std::memory_order_release);
  };
  if (graphics) {
    // The task may run after this call has returned, so it takes its own copy of the pixels; the
    // shared pointer spares another copy when the task object is copied.
    auto pixels = std::make_shared<std::vector<uint8_t>>(frame.screen.pixels.begin(),
                                                         frame.screen.pixels.end());
    workers_->Submit([this, folder, shown, pixels, mark, palette = Palette8(frame.screen),
                      file = std::string(name)](int worker) {
      mark([&] {
        const auto png = encoders_[static_cast<size_t>(worker)]->Indexed(
            platform::kScreenWidth, platform::kScreenHeight, *pixels, palette);
        // png points into this worker's encoder, so the file is written before the task ends and
        // the encoder is used again.
        WriteNewFile(folder, file, shown, png);
      });
    });
  } else {
    // The colours first: a text frame on disk always has its colours.
    workers_->Submit([folder, shown, mark, text = TextFrame(frame.screen),
                      colours = TextColours(frame.screen), file = std::string(name),
                      colours_file = slot->colours, colours_shown = dir_ / slot->colours](int) {
      mark([&] {
        WriteNewFile(folder, colours_file, colours_shown,
                     {reinterpret_cast<const uint8_t*>(colours.data()), colours.size()});
        try {
          WriteNewFile(folder, file, shown,
                       {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        } catch (...) {
          ::unlinkat(folder, colours_file.c_str(), 0);
          // Without its text the colours file would be left with no frame, so it goes too.
          throw;
        }
      });
    });
  }
  WriteLanded();
}

void CaptureSink::WriteLanded() {
  std::string lines;
  std::vector<std::string> names;
  // Stops at the first frame not yet written: with 1, 2 and 4 done and 3 pending, 1 and 2 are
  // listed and 4 waits. Acquire pairs with the task's release, so the task's work is visible here.
  while (!slots_.empty() &&
         slots_.front()->state.load(std::memory_order_acquire) == Slot::kWritten) {
    lines += slots_.front()->line;
    names.push_back(slots_.front()->name);
    if (!slots_.front()->colours.empty()) names.push_back(slots_.front()->colours);
    slots_.pop_front();
  }
  if (lines.empty()) return;
  try {
    WriteLines(lines, names);
  } catch (const scaler::Error&) {
    Settle();
    throw;
  }
}

void CaptureSink::WriteLines(const std::string& lines, const std::vector<std::string>& names) {
  try {
    WriteAll(index_.get(), lines.data(), lines.size(), dir_ / "frames.tsv");
    // Grows only after the whole write, so it marks the end of the last complete line. If 30 of 80
    // new bytes get out after 500, the file is cut back to 500.
    index_size_ += static_cast<off_t>(lines.size());
  } catch (const scaler::Error&) {
    // frames.tsv back to its whole lines, and the frames it cannot list gone.
    failed_ = true;
    if (::ftruncate(index_.get(), index_size_) != 0) {
      // Nothing more to do for a file that cannot even be shortened.
    }
    for (const std::string& name : names) ::unlinkat(folder_.get(), name.c_str(), 0);
    throw;
  }
}

int CaptureSink::Settle() {
  if (!index_) return 0;
  // After this no slot is pending, so one that is not kWritten has failed.
  workers_->WaitAll();
  std::string lines;
  std::vector<std::string> names;
  bool gap = false;  // after a failed frame the later ones go, unless they cannot
  for (const auto& slot : slots_) {
    if (slot->state.load(std::memory_order_acquire) != Slot::kWritten) {
      gap = true;
      continue;
    }
    // Once frames.tsv has failed, nothing more is listed.
    if ((gap || failed_) && (::unlinkat(folder_.get(), slot->name.c_str(), 0) == 0 || failed_)) {
      if (!slot->colours.empty()) ::unlinkat(folder_.get(), slot->colours.c_str(), 0);
      continue;
    }
    lines += slot->line;
    names.push_back(slot->name);
    if (!slot->colours.empty()) names.push_back(slot->colours);
  }
  slots_.clear();
  int error = 0;
  if (!lines.empty()) {
    try {
      WriteLines(lines, names);
    } catch (const scaler::Error& e) {
      error = e.system_error();
    }
  }
  const int close_error = index_.Close();
  // The write's error comes first, as it is the earlier cause.
  return error != 0 ? error : close_error;
}

void CaptureSink::Finish(uint64_t) {
  if (!index_) return;
  // Waiting first lets the check below see failures of the last tasks too.
  workers_->WaitAll();
  ThrowIfFailed();
  if (const int error = Settle()) Fail(dir_ / "frames.tsv", error);
}

}  // namespace host
