// Recorded frames. At every sample point (keyboard test, key read, timer
// wait, program end) the host asks whether the program has written to what
// the screen shows since the last sample (platform/screen.h). If it has, the
// screen was shown: it is compared with the last recorded frame and, when it
// differs, recorded as the next frame, numbered from 1, stamped with the
// time it is shown and handed to every sink (capture folder, GIF recording,
// the window); when it is the same, the sinks are told it was shown again.
// Either way a shown screen stands at least one refresh: it is shown at the
// later of the clock and the previous shown screen's time plus a refresh,
// and the virtual clock moves there (a real-time backend waits until then).
// A timer wait after it thus overlaps its refresh. The first sample always
// records a frame. No sample copies the whole screen:
// only the parts the mode shows and the program wrote to since the last
// frame are compared, and copied where they differ; a frame's parts that its
// mode does not show are not kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/program_clock.h"
#include "platform/screen.h"
#include "tools/convert/pcx_image.h"

namespace platform {
struct Machine;
}

namespace host {

struct Frame {
  int number;
  uint64_t clock_ms;  // when it was shown
  const platform::Screen& screen;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void OnFrame(const Frame& frame) = 0;
  // The program showed the screen of `last` again, unchanged.
  virtual void OnShownAgain(const Frame& last) { (void)last; }
  // The program has ended at `end_ms`: the clock, or the end of the last
  // shown screen's refresh if that is later.
  virtual void Finish(uint64_t end_ms) { (void)end_ms; }
};

class FrameRecorder {
 public:
  explicit FrameRecorder(ProgramClock& clock) : clock_(clock) {}

  void AddSink(FrameSink* sink) { sinks_.push_back(sink); }
  // True when the screen differed and a new frame was recorded.
  bool Sample(const platform::Machine& machine);
  void Finish();

  int frames() const { return number_; }
  // How many samples showed a screen, new or again.
  uint64_t shown() const { return shown_; }
  // The clock's ticks when the last screen was shown, if one was.
  std::optional<uint64_t> last_shown_ticks() const { return shown_ticks_; }
  const platform::Screen& last() const { return *last_; }

 private:
  ProgramClock& clock_;
  std::vector<FrameSink*> sinks_;
  // The last recorded frame, kept up to date part by part: a part the mode
  // shows is compared only when the program has written to it since `last_`
  // took it (`taken_`), and copied only when it differs. The parts the mode
  // does not show (the text page in mode 13h; the pixels and the DAC in
  // text mode) are left as they were.
  std::unique_ptr<platform::Screen> last_ = std::make_unique<platform::Screen>();
  platform::ScreenWrites taken_;
  platform::ScreenWrites writes_;  // the mark of the last sample
  int number_ = 0;
  uint64_t last_ms_ = 0;                 // when the last frame was shown
  std::optional<uint64_t> shown_ticks_;  // when the last screen was shown
  uint64_t shown_ = 0;

  // The shown screen's time, the virtual clock moved there.
  uint64_t Show();
};

// The DAC's 6-bit component as an 8-bit one, as the pictures' palettes
// hold it (one rule for both: pcxkit::From6Bit).
constexpr uint8_t Expand6to8(uint8_t v) {
  return pcxkit::From6Bit(v);
}

// The DAC of `screen` as 256 colours of three 8-bit components.
std::array<uint8_t, 768> Palette8(const platform::Screen& screen);

}  // namespace host
