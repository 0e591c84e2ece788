// The GIF recording. Every frame fills the whole 640x400 logical screen:
// mode 13h doubled in both directions, text mode in the VGA's 8-dot cells
// (the console font's 720x400 without the ninth column, which adds nothing
// but the joins of line characters, and their eighth column already reaches
// the cell's edge). Both modes so keep the proportions a 4:3 monitor gave
// them relative to each other.
//
// Timing: a frame lasts until the next one's clock. Frames less than 20 ms
// after the start of the frame being held are merged into it (its time slot
// shows the latest of them), because viewers show a delay under 2/100 s as
// 1/10 s. Delays are counted in whole 1/100 s of the absolute clock, so the
// rounding never adds up. The last frame stays at least a second.
//
// Each image is only the rectangle that changed since the previous one,
// drawn over it (no disposal), with its own colour table.
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "host/host_error.h"
#include "host/record/gif_recorder.h"
#include "host/text/text_screen.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kGifWidth = 640;
constexpr int kGifHeight = 400;
constexpr uint64_t kSlotMs = 20;
constexpr uint64_t kLastFrameMinMs = 1000;
constexpr uint64_t kMaxDelayCs = 65535;

// What one image of the GIF shows: palette indices on the logical screen and
// the colours they stand for.
struct Picture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(kGifWidth * kGifHeight);
  std::array<uint8_t, 768> rgb{};
  int colors = 256;
};

// `text` is scratch space for rendering text mode.
void ToPicture(const platform::Screen& screen, Picture& out, std::vector<uint8_t>& text) {
  if (screen.graphics()) {
    for (int y = 0; y < platform::kScreenHeight; ++y) {
      const uint8_t* from = &screen.pixels[static_cast<size_t>(y * platform::kScreenWidth)];
      uint8_t* row = &out.indices[static_cast<size_t>(2 * y * kGifWidth)];
      for (int x = 0; x < platform::kScreenWidth; ++x) row[2 * x] = row[2 * x + 1] = from[x];
      std::memcpy(row + kGifWidth, row, kGifWidth);
    }
    for (size_t i = 0; i < out.rgb.size(); ++i) out.rgb[i] = Expand6to8(screen.dac[i]);
    out.colors = 256;
    return;
  }
  int width = 0, height = 0;
  RenderTextScreen(screen, true, text, width, height);
  for (int y = 0; y < kGifHeight; ++y) {
    const uint8_t* from = &text[static_cast<size_t>(y * width)];
    uint8_t* row = &out.indices[static_cast<size_t>(y * kGifWidth)];
    for (int cell = 0; cell < platform::kTextColumns; ++cell)
      std::memcpy(row + cell * 8, from + cell * kCellWidth, 8);
  }
  out.rgb.fill(0);
  std::copy(TextPalette().begin(), TextPalette().end(), out.rgb.begin());
  out.colors = 16;
}

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool empty() const { return width == 0; }
};

bool SameColour(const Picture& a, size_t ia, const Picture& b, size_t ib) {
  return std::memcmp(&a.rgb[3 * size_t{a.indices[ia]}], &b.rgb[3 * size_t{b.indices[ib]}], 3) == 0;
}

// The smallest rectangle outside which `after` shows the same colours as
// `before`.
Rect ChangedRect(const Picture& before, const Picture& after) {
  int left = kGifWidth, right = -1, top = kGifHeight, bottom = -1;
  for (int y = 0; y < kGifHeight; ++y) {
    const size_t row = static_cast<size_t>(y * kGifWidth);
    int first = 0;
    while (first < kGifWidth && SameColour(before, row + first, after, row + first)) ++first;
    if (first == kGifWidth) continue;
    int last = kGifWidth - 1;
    while (SameColour(before, row + last, after, row + last)) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

class GifRecorder : public FrameSink {
 public:
  explicit GifRecorder(fs::path path) : path_(std::move(path)) { Open(); }
  ~GifRecorder() override { Discard(); }

  void OnFrame(const Frame& frame) override;
  void Finish(uint64_t end_ms) override;

 private:
  void Open();
  void Discard();
  [[noreturn]] void Fail(int error);
  void PromotePending();
  void WriteShown(uint64_t end_ms);
  void WriteImage(const Picture& picture, const Rect& rect, uint64_t delay_cs);

  fs::path path_;
  fs::path temp_;
  GifFileType* gif_ = nullptr;

  // The time slot being filled: its start and the latest screen in it.
  bool has_pending_ = false;
  uint64_t pending_start_ = 0;
  Picture pending_;
  // The picture on show since `shown_start_`, written once its end is known.
  bool has_shown_ = false;
  uint64_t shown_start_ = 0;
  Picture shown_;
  // What the GIF's canvas shows after the images written so far.
  bool has_written_ = false;
  Picture written_;
  std::vector<uint8_t> text_;
};

void GifRecorder::Open() {
  std::error_code ec;
  if (fs::is_directory(path_, ec))
    throw HostError("cannot write '" + path_.string() + "': a folder");
  // A private temporary file beside the target, renamed over it at the end,
  // so that a failed run leaves no partial recording.
  std::string pattern =
      (path_.parent_path() / ("." + path_.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw HostError("cannot write '" + path_.string() + "': " + std::strerror(errno));
  temp_ = pattern;
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  int error = 0;
  gif_ = EGifOpenFileHandle(fd, &error);
  if (!gif_) {
    close(fd);
    Fail(error);
  }
  EGifSetGifVersion(gif_, true);
  if (EGifPutScreenDesc(gif_, kGifWidth, kGifHeight, 8, 0, nullptr) == GIF_ERROR) Fail(gif_->Error);
  // Loop for ever: the NETSCAPE2.0 application extension, loop count 0.
  static const GifByteType kApp[] = "NETSCAPE2.0";
  static const GifByteType kLoop[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, kApp) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR)
    Fail(gif_->Error);
}

void GifRecorder::Discard() {
  if (gif_) {
    int error = 0;
    EGifCloseFile(gif_, &error);
    gif_ = nullptr;
  }
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
    temp_.clear();
  }
}

void GifRecorder::Fail(int error) {
  const std::string why = GifErrorString(error) ? GifErrorString(error) : "write failed";
  Discard();
  throw HostError("cannot write '" + path_.string() + "': " + why);
}

void GifRecorder::OnFrame(const Frame& frame) {
  if (has_pending_ && frame.clock_ms < pending_start_ + kSlotMs) {
    ToPicture(frame.screen, pending_, text_);
    return;
  }
  if (has_pending_) PromotePending();
  ToPicture(frame.screen, pending_, text_);
  pending_start_ = frame.clock_ms;
  has_pending_ = true;
}

void GifRecorder::PromotePending() {
  has_pending_ = false;
  if (has_shown_) {
    // A slot that looks like the picture on show only prolongs it.
    if (ChangedRect(shown_, pending_).empty()) return;
    WriteShown(pending_start_);
  }
  std::swap(shown_, pending_);
  shown_start_ = pending_start_;
  has_shown_ = true;
}

void GifRecorder::WriteShown(uint64_t end_ms) {
  uint64_t delay_cs = end_ms / 10 - shown_start_ / 10;
  Rect rect = has_written_ ? ChangedRect(written_, shown_) : Rect{0, 0, kGifWidth, kGifHeight};
  const Rect unchanged{0, 0, 1, 1};
  if (rect.empty()) rect = unchanged;
  // Longer than a GIF delay can say: the rest in images that change nothing.
  for (; delay_cs > kMaxDelayCs; delay_cs -= kMaxDelayCs) {
    WriteImage(shown_, rect, kMaxDelayCs);
    rect = unchanged;
  }
  WriteImage(shown_, rect, delay_cs);
  std::swap(written_, shown_);
  has_written_ = true;
}

void GifRecorder::WriteImage(const Picture& picture, const Rect& rect, uint64_t delay_cs) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = static_cast<int>(delay_cs);
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&gcb, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
      GIF_ERROR)
    Fail(gif_->Error);

  std::array<GifColorType, 256> colors;
  for (int i = 0; i < picture.colors; ++i) {
    colors[static_cast<size_t>(i)] = {picture.rgb[static_cast<size_t>(3 * i)],
                                      picture.rgb[static_cast<size_t>(3 * i + 1)],
                                      picture.rgb[static_cast<size_t>(3 * i + 2)]};
  }
  ColorMapObject* map = GifMakeMapObject(picture.colors, colors.data());
  if (!map) Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
  const int status =
      EGifPutImageDesc(gif_, rect.left, rect.top, rect.width, rect.height, false, map);
  GifFreeMapObject(map);
  if (status == GIF_ERROR) Fail(gif_->Error);
  std::vector<GifPixelType> line(static_cast<size_t>(rect.width));
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const uint8_t* from = &picture.indices[static_cast<size_t>(y * kGifWidth + rect.left)];
    std::copy(from, from + rect.width, line.begin());
    if (EGifPutLine(gif_, line.data(), rect.width) == GIF_ERROR) Fail(gif_->Error);
  }
}

void GifRecorder::Finish(uint64_t end_ms) {
  if (!gif_) return;
  if (has_pending_) PromotePending();
  if (has_shown_) WriteShown(std::max(end_ms, shown_start_ + kLastFrameMinMs));
  has_shown_ = false;
  int error = 0;
  const int status = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (status == GIF_ERROR) Fail(error);
  std::error_code ec;
  fs::rename(temp_, path_, ec);
  if (ec) {
    Discard();
    throw HostError("cannot write '" + path_.string() + "': " + ec.message());
  }
  temp_.clear();
}

}  // namespace

std::unique_ptr<FrameSink> OpenGifRecorder(const fs::path& path) {
  return std::make_unique<GifRecorder>(path);
}

}  // namespace host
