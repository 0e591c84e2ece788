#include "host/record/capture.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <regex>
#include <system_error>

#include "host/host_error.h"
#include "host/record/png_writer.h"

namespace host {
namespace {

namespace fs = std::filesystem;

bool IsFrameFile(const std::string& name) {
  static const std::regex kFrame("[0-9]{5}\\.(png|txt)");
  return name == "frames.tsv" || std::regex_match(name, kFrame);
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::path temp = path;
  temp += ".part";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) ok = false;
  std::error_code ec;
  if (ok) fs::rename(temp, path, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    throw HostError("cannot write '" + path.string() + "'");
  }
}

}  // namespace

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

CaptureSink::CaptureSink(fs::path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (ec || !fs::is_directory(dir_, ec))
    throw HostError("cannot create capture folder '" + dir_.string() + "'");
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() && IsFrameFile(it->path().filename().string()))
      fs::remove(it->path(), ec);
  }
  index_ = std::fopen((dir_ / "frames.tsv").c_str(), "wb");
  if (!index_)
    throw HostError("cannot write '" + (dir_ / "frames.tsv").string() +
                    "': " + std::strerror(errno));
}

CaptureSink::~CaptureSink() {
  if (index_) std::fclose(index_);
}

void CaptureSink::OnFrame(const Frame& frame) {
  char name[16];
  const bool graphics = frame.screen.graphics();
  std::snprintf(name, sizeof name, "%05d.%s", frame.number, graphics ? "png" : "txt");
  if (graphics) {
    std::array<uint8_t, 768> palette;
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = Expand6to8(frame.screen.dac[i]);
    WriteIndexedPng(dir_ / name, platform::kScreenWidth, platform::kScreenHeight,
                    frame.screen.pixels, palette);
  } else {
    WriteText(dir_ / name, TextFrame(frame.screen));
  }
  std::fprintf(index_, "%d\t%llu\t%s\t%s\n", frame.number,
               static_cast<unsigned long long>(frame.clock_ms), graphics ? "13h" : "3", name);
}

void CaptureSink::Finish(uint64_t) {
  if (index_ && std::fclose(index_) != 0) {
    index_ = nullptr;
    throw HostError("cannot write '" + (dir_ / "frames.tsv").string() + "'");
  }
  index_ = nullptr;
}

}  // namespace host
