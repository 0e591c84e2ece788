/*
 * Turns screen samples into numbered frames, passing a sample to the sinks only when it differs
 * from the last one kept.
 */
#include "platform/host/frames.h"

#include <utility>

#include "platform/machine.h"

namespace platform::host {

bool FrameRecorder::Sample(Machine& machine) {
  SampleScreen(machine, *scratch_);
  // The first sample has nothing to compare with.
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

}  // namespace platform::host
