#include "host/frames.h"

#include <utility>

#include "platform/machine.h"

namespace host {

std::array<uint8_t, 768> Palette8(const platform::Screen& screen) {
  std::array<uint8_t, 768> rgb;
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = Expand6to8(screen.dac[i]);
  return rgb;
}

bool FrameRecorder::Sample(platform::Machine& machine) {
  platform::SampleScreen(machine, *scratch_);
  if (number_ > 0 && scratch_->SameFrame(*last_)) return false;
  std::swap(last_, scratch_);
  ++number_;
  const Frame frame{number_, clock_.NowMs(), *last_};
  for (FrameSink* sink : sinks_) sink->OnFrame(frame);
  clock_.AdvanceRefresh();
  return true;
}

void FrameRecorder::Finish() {
  for (FrameSink* sink : sinks_) sink->Finish(clock_.NowMs());
}

}  // namespace host
