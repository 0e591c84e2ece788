// The GIF recording. Every frame fills the whole logical screen, drawn as
// recording_picture.h draws it: 640x480, the 4:3 of a CRT, each of the
// picture's 400 rows once and every fifth twice more (so each of mode 13h's
// 200 rows two or three rows high, 5 rows as 12), or 640x400 with square
// pixels. GIF has no aspect ratio that viewers honour, so rows are repeated.
//
// Timing: a frame lasts until the next one's clock. Frames less than 20 ms
// after the start of the frame being held are merged into it (its time slot
// shows the latest of them), because viewers show a delay under 2/100 s as
// 1/10 s. Delays are counted in whole 1/100 s of the absolute clock, so the
// rounding never adds up. The last frame stays at least a second.
//
// Each image is only the rectangle that changed since the previous one,
// drawn over it (no disposal), with its own colour table.
//
// Only the screen a slot shows is converted. Slots are converted, compared
// and LZW-encoded on worker threads, each image its own LZW stream, and
// written in order by the program's thread once the next image's start
// gives their delay. The file is written as OutputFile writes: a device or
// FIFO directly, a regular file under a temporary name renamed at the end.
#include "host/record/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/exit_codes.h"
#include "host/output/output_file.h"
#include "host/record/gif_lzw.h"
#include "host/record/recording_picture.h"
#include "host/record/workers.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kGifWidth = kRecordingWidth;
constexpr int kTallHeight = kRecordingHeight * 6 / 5;  // 480
constexpr uint64_t kSlotMs = 20;
constexpr uint64_t kLastFrameMinMs = 1000;
constexpr uint64_t kMaxDelayCs = 65535;

// A screen as the GIF shows it.
struct Picture {
  int height = kRecordingHeight;
  std::vector<uint8_t> indices;  // kGifWidth x height
  std::array<uint8_t, 768> rgb{};
  int colors = 256;
};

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
  int left = kGifWidth, right = -1, top = after.height, bottom = -1;
  for (int y = 0; y < after.height; ++y) {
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

// A giflib writer whose bytes go to memory: the file's header, extensions
// and trailer. Images are made by EncodeImage.
class GifMemory {
 public:
  explicit GifMemory(int height) {
    int error = 0;
    gif_ = EGifOpen(this, &GifMemory::Out, &error);
    if (!gif_)
      throw scaler::Error(ExitCode::kCannotCreate,
                          std::string("cannot make a GIF: ") + Reason(error));
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, kGifWidth, height, 8, 0, nullptr) == GIF_ERROR) Fail();
  }
  ~GifMemory() {
    int error = 0;
    EGifCloseFile(gif_, &error);
  }
  GifMemory(const GifMemory&) = delete;
  GifMemory& operator=(const GifMemory&) = delete;

  GifFileType* gif() { return gif_; }
  // The bytes written since the last call.
  std::vector<uint8_t> Take() { return std::exchange(bytes_, {}); }
  [[noreturn]] void Fail() {
    throw scaler::Error(ExitCode::kIoError,
                        std::string("cannot make a GIF: ") + Reason(gif_->Error));
  }

  static const char* Reason(int error) {
    const char* why = GifErrorString(error);
    return why ? why : "failed";
  }

 private:
  static int Out(GifFileType* gif, const GifByteType* data, int size) {
    auto* self = static_cast<GifMemory*>(gif->UserData);
    self->bytes_.insert(self->bytes_.end(), data, data + size);
    return size;
  }

  GifFileType* gif_ = nullptr;
  std::vector<uint8_t> bytes_;
};

// The image descriptor, colour table and LZW data of `rect` of `picture`.
std::vector<uint8_t> EncodeImage(GifLzw& lzw, const Picture& picture, const Rect& rect) {
  const int bits = picture.colors == 256 ? 8 : 4;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(rect.width * rect.height) / 2 + 1024);
  out.push_back(0x2C);
  for (int v : {rect.left, rect.top, rect.width, rect.height}) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  out.push_back(static_cast<uint8_t>(0x80 | (bits - 1)));  // a colour table of its own
  out.insert(out.end(), picture.rgb.begin(), picture.rgb.begin() + 3 * (1 << bits));
  const size_t first = static_cast<size_t>(rect.top * kGifWidth + rect.left);
  lzw.Encode(std::span<const uint8_t>(picture.indices).subspan(first), rect.width, rect.height,
             kGifWidth, bits, out);
  return out;
}

// A time slot's screen, from the program's thread to a worker and back.
struct Slot {
  uint64_t start_ms = 0;
  std::shared_ptr<const platform::Screen> screen;
  std::shared_ptr<const platform::Screen> previous;  // the slot before, if any
  // Set by the worker; read once `done`.
  std::atomic<bool> done{false};
  bool same_look = false;      // shows the same colours as the slot before
  std::vector<uint8_t> image;  // what changed since the slot before
  std::vector<uint8_t> dot;    // its top left pixel: an image that changes nothing
};

// A worker's scratch space.
struct Scratch {
  GifLzw lzw;
  Picture before, after;
  RecordingPicture recording;
  std::vector<uint8_t> text;
};

// `screen` as the GIF shows it, `height` rows high.
void ToGifPicture(const platform::Screen& screen, int height, Scratch& scratch, Picture& out) {
  ToRecordingPicture(screen, scratch.recording, scratch.text);
  out.height = height;
  out.rgb = scratch.recording.rgb;
  out.colors = scratch.recording.colors;
  const std::vector<uint8_t>& in = scratch.recording.indices;
  if (height == kRecordingHeight) {
    out.indices = in;
    return;
  }
  out.indices.resize(static_cast<size_t>(kGifWidth * height));
  for (int y = 0; y < height; ++y)
    std::memcpy(&out.indices[static_cast<size_t>(y * kGifWidth)],
                &in[static_cast<size_t>(y * kRecordingHeight / height * kGifWidth)], kGifWidth);
}

void EncodeSlot(Slot& slot, int height, Scratch& scratch) {
  ToGifPicture(*slot.screen, height, scratch, scratch.after);
  Rect rect{0, 0, kGifWidth, height};
  if (slot.previous) {
    ToGifPicture(*slot.previous, height, scratch, scratch.before);
    // Equal colours everywhere is an equivalence, so comparing with the
    // slot before (itself perhaps the same as the one on show) finds both
    // whether the slot only prolongs the picture on show and what changed
    // since the last image written.
    rect = ChangedRect(scratch.before, scratch.after);
    slot.same_look = rect.empty();
  }
  if (!slot.same_look) {
    slot.image = EncodeImage(scratch.lzw, scratch.after, rect);
    slot.dot = EncodeImage(scratch.lzw, scratch.after, Rect{0, 0, 1, 1});
  }
}

class GifRecorder : public FrameSink {
 public:
  GifRecorder(const fs::path& path, int threads, bool four_by_three);
  ~GifRecorder() override = default;

  void OnFrame(const Frame& frame) override;
  void Finish(uint64_t end_ms) override;
  int stale_removed() const { return out_.stale_removed(); }

 private:
  void Submit();
  // Writes the finished slots at the front; `all` waits for every slot.
  void Collect(bool all);
  void WriteHeld(uint64_t end_ms);
  void Put(const std::vector<uint8_t>& bytes);
  void Flush();

  OutputFile out_;
  int height_;                   // of the logical screen
  std::vector<uint8_t> buffer_;  // bytes not yet written to out_
  GifMemory header_;             // the file's header, extensions and trailer

  // The time slot being filled: its start and the latest screen in it.
  bool has_pending_ = false;
  uint64_t pending_start_ = 0;
  platform::Screen pending_;
  std::shared_ptr<const platform::Screen> last_submitted_;
  // Slots sent to the workers, in order.
  std::deque<std::shared_ptr<Slot>> slots_;
  // The picture on show, written once its end is known.
  std::shared_ptr<Slot> held_;

  std::vector<std::unique_ptr<Scratch>> scratch_;  // one per worker
  std::unique_ptr<Workers> workers_;               // last: goes first
};

constexpr std::size_t kFlushBytes = 256 * 1024;

OutputFile OpenOutput(const fs::path& path) {
  return OutputFile(path);
}

GifRecorder::GifRecorder(const fs::path& path, int threads, bool four_by_three)
    : out_(OpenOutput(path)),
      height_(four_by_three ? kTallHeight : kRecordingHeight),
      header_(height_) {
  // Loop for ever: the NETSCAPE2.0 application extension, loop count 0.
  static const GifByteType kApp[] = "NETSCAPE2.0";
  static const GifByteType kLoop[] = {1, 0, 0};
  GifFileType* gif = header_.gif();
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 11, kApp) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR)
    header_.Fail();
  Put(header_.Take());
  workers_ = std::make_unique<Workers>(threads < 0 ? RecorderThreads() : threads);
  for (int i = 0; i < workers_->slots(); ++i) scratch_.push_back(std::make_unique<Scratch>());
}

void GifRecorder::OnFrame(const Frame& frame) {
  if (has_pending_ && frame.clock_ms >= pending_start_ + kSlotMs) Submit();
  // Within the slot the latest screen is the one shown: only it is converted.
  if (!has_pending_) pending_start_ = frame.clock_ms;
  pending_ = frame.screen;
  has_pending_ = true;
}

void GifRecorder::Submit() {
  has_pending_ = false;
  auto slot = std::make_shared<Slot>();
  slot->start_ms = pending_start_;
  slot->screen = std::make_shared<const platform::Screen>(pending_);
  slot->previous = std::exchange(last_submitted_, slot->screen);
  // At most a few slots in flight: wait for the oldest to be written.
  while (static_cast<int>(slots_.size()) >= workers_->limit()) Collect(false);
  slots_.push_back(slot);
  workers_->Submit([this, slot](int worker) {
    // Done even when it fails: Collect then rethrows the failure.
    struct MarkDone {
      Slot& slot;
      ~MarkDone() { slot.done.store(true, std::memory_order_release); }
    } mark{*slot};
    EncodeSlot(*slot, height_, *scratch_[static_cast<size_t>(worker)]);
    slot->previous.reset();
  });
  Collect(false);
}

void GifRecorder::Collect(bool all) {
  const std::size_t full = static_cast<std::size_t>(workers_->limit());
  while (!slots_.empty()) {
    Slot& front = *slots_.front();
    if (!front.done.load(std::memory_order_acquire)) {
      if (!all && slots_.size() < full) break;
      workers_->WaitUntil([&] { return front.done.load(std::memory_order_acquire); });
    }
    workers_->RethrowFailure();
    std::shared_ptr<Slot> slot = std::move(slots_.front());
    slots_.pop_front();
    slot->screen.reset();
    if (slot->same_look) continue;  // prolongs the picture on show
    if (held_) WriteHeld(slot->start_ms);
    held_ = std::move(slot);
  }
}

void GifRecorder::WriteHeld(uint64_t end_ms) {
  uint64_t delay_cs = end_ms / 10 - held_->start_ms / 10;
  const std::vector<uint8_t>* image = &held_->image;
  // Longer than a GIF delay can say: the rest in images that change nothing.
  for (;;) {
    const uint64_t delay = std::min(delay_cs, kMaxDelayCs);
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(delay);
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(header_.gif(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length),
                         extension) == GIF_ERROR)
      header_.Fail();
    Put(header_.Take());
    Put(*image);
    if (delay_cs <= kMaxDelayCs) break;
    delay_cs -= kMaxDelayCs;
    image = &held_->dot;
  }
  held_.reset();
}

void GifRecorder::Put(const std::vector<uint8_t>& bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= kFlushBytes) Flush();
}

void GifRecorder::Flush() {
  out_.Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void GifRecorder::Finish(uint64_t end_ms) {
  if (out_.fd() < 0) return;
  if (has_pending_) Submit();
  Collect(true);
  if (held_) WriteHeld(std::max(end_ms, held_->start_ms + kLastFrameMinMs));
  // The trailer.
  buffer_.push_back(0x3B);
  Flush();
  out_.Commit();
}

}  // namespace

Recording OpenGifRecorder(const fs::path& path, int threads, bool four_by_three) {
  auto recorder = std::make_unique<GifRecorder>(path, threads, four_by_three);
  const int stale_removed = recorder->stale_removed();
  return {std::move(recorder), stale_removed};
}

}  // namespace host
