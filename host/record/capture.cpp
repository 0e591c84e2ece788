#include "host/record/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/host_error.h"
#include "host/record/png_writer.h"
#include "host/record/workers.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kIndexFlushBytes = 64 * 1024;

[[noreturn]] void Fail(const fs::path& path, int error) {
  throw HostError(OutputError(path, error).what());
}

[[noreturn]] void FailCreate(const fs::path& dir, int error) {
  throw HostError("cannot create capture folder " + QuotePath(dir) + ": " + std::strerror(error));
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
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      ::closedir(d);
      throw HostError("cannot write " + QuotePath(dir / name) +
                      ": it is there and is not a file of a capture");
    }
  }
  ::closedir(d);
}

// Removes the regular files of an earlier capture; returns how many.
int RemoveEarlierCapture(int folder, const fs::path& dir) {
  DIR* d = ::fdopendir(::dup(folder));
  if (d == nullptr) Fail(dir, errno);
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
      ++removed;
    } else if (errno != ENOENT) {
      Fail(dir / name, errno);
    }
  }
  return removed;
}

void WriteNewFile(int folder, const std::string& name, const fs::path& shown,
                  std::span<const uint8_t> bytes) {
  UniqueFd fd = CreateInFolder(folder, name, shown);
  WriteAll(fd.get(), bytes.data(), bytes.size(), shown);
  if (const int error = fd.Close()) throw OutputError(shown, error);
}

}  // namespace

bool IsCaptureFileName(const std::string& name) {
  if (name == "frames.tsv") return true;
  // NNNNN.png or NNNNN.txt: five digits, or more without a leading zero.
  const std::size_t dot = name.size() >= 4 ? name.size() - 4 : 0;
  if (dot < 5) return false;
  const std::string ext = name.substr(dot);
  if (ext != ".png" && ext != ".txt") return false;
  for (std::size_t i = 0; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return dot == 5 || name[0] != '0';
}

std::string TextFrame(const platform::Screen& screen) {
  std::string out;
  for (int row = 0; row < platform::kTextRows; ++row) {
    std::string line;
    for (int col = 0; col < platform::kTextColumns; ++col) {
      const uint8_t c = screen.text[static_cast<size_t>((row * platform::kTextColumns + col) * 2)];
      line += c == 0 ? ' ' : static_cast<char>(c);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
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
  while (::stat(existing.c_str(), &st) != 0) {
    if (errno != ENOENT || existing == ".") FailCreate(dir_, errno);
    const fs::path parent = existing.lexically_normal().parent_path();
    existing = parent.empty() || parent == existing ? fs::path(".") : parent;
  }
  if (!S_ISDIR(st.st_mode)) FailCreate(dir_, ENOTDIR);
  if (::access(existing.c_str(), W_OK | X_OK) != 0) FailCreate(dir_, errno);
  if (existing == dir_) CheckEntries(dir_);
  workers_ = std::make_unique<Workers>(threads < 0 ? RecorderThreads() : threads);
  for (int i = 0; i < workers_->slots(); ++i) encoders_.push_back(std::make_unique<PngEncoder>());
}

CaptureSink::~CaptureSink() {
  workers_.reset();
}

int CaptureSink::Start() {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec) FailCreate(dir_, ec.value());
  try {
    folder_ = OpenFolder(dir_);
    const int removed = RemoveEarlierCapture(folder_.get(), dir_);
    index_ = CreateInFolder(folder_.get(), "frames.tsv", dir_ / "frames.tsv");
    return removed;
  } catch (const OutputError& e) {
    throw HostError(e.what());
  }
}

void CaptureSink::OnFrame(const Frame& frame) {
  try {
    workers_->RethrowFailure();
  } catch (const OutputError& e) {
    throw HostError(e.what());
  }
  char name[32];
  const bool graphics = frame.screen.graphics();
  std::snprintf(name, sizeof name, "%05d.%s", frame.number, graphics ? "png" : "txt");
  const int folder = folder_.get();
  const fs::path shown = dir_ / name;
  if (graphics) {
    auto pixels = std::make_shared<std::vector<uint8_t>>(frame.screen.pixels.begin(),
                                                         frame.screen.pixels.end());
    workers_->Submit([this, folder, shown, pixels, palette = Palette8(frame.screen),
                      file = std::string(name)](int worker) {
      const auto png = encoders_[static_cast<size_t>(worker)]->Indexed(
          platform::kScreenWidth, platform::kScreenHeight, *pixels, palette);
      WriteNewFile(folder, file, shown, png);
    });
  } else {
    workers_->Submit(
        [folder, shown, text = TextFrame(frame.screen), file = std::string(name)](int) {
          WriteNewFile(folder, file, shown,
                       {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        });
  }
  char line[64];
  std::snprintf(line, sizeof line, "%d\t%llu\t%s\t", frame.number,
                static_cast<unsigned long long>(frame.clock_ms), graphics ? "13h" : "3");
  index_text_ += line;
  index_text_ += name;
  index_text_ += '\n';
  if (index_text_.size() >= kIndexFlushBytes) FlushIndex();
}

void CaptureSink::FlushIndex() {
  try {
    WriteAll(index_.get(), index_text_.data(), index_text_.size(), dir_ / "frames.tsv");
  } catch (const OutputError& e) {
    throw HostError(e.what());
  }
  index_text_.clear();
}

void CaptureSink::Finish(uint64_t) {
  if (!index_) return;
  workers_->WaitAll();
  try {
    workers_->RethrowFailure();
  } catch (const OutputError& e) {
    throw HostError(e.what());
  }
  FlushIndex();
  if (const int error = index_.Close()) Fail(dir_ / "frames.tsv", error);
}

}  // namespace host
