#include "host/frames.h"

#include <utility>

#include "platform/machine.h"

namespace host {

std::array<uint8_t, 768> Palette8(const platform::Screen& screen) {
  std::array<uint8_t, 768> rgb;
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = Expand6to8(screen.dac[i]);
  return rgb;
}

bool FrameRecorder::Sample(const platform::Machine& machine) {
  const bool shown = number_ == 0 || platform::WroteToScreen(machine, writes_);
  writes_ = platform::CountScreenWrites(machine);
  if (!shown) return false;  // nothing written: the screen is the last one shown
  platform::SampleScreen(machine, *scratch_);
  if (number_ > 0 && scratch_->SameFrame(*last_)) {
    const Frame again{number_, last_ms_, *last_};
    for (FrameSink* sink : sinks_) sink->OnShownAgain(again);
    clock_.AdvanceRefresh();
    return false;
  }
  std::swap(last_, scratch_);
  ++number_;
  last_ms_ = clock_.NowMs();
  const Frame frame{number_, last_ms_, *last_};
  for (FrameSink* sink : sinks_) sink->OnFrame(frame);
  clock_.AdvanceRefresh();
  return true;
}

void FrameRecorder::Finish() {
  for (FrameSink* sink : sinks_) sink->Finish(clock_.NowMs());
}

}  // namespace host
