// The program's clock. Headless it is virtual: it starts at 0 and moves on
// only by the program's timer waits and by one refresh (1000/fps ms) for
// every recorded frame, so that a run is the same every time. In a window it
// is the host's own clock, counted from the start.
//
// Time is kept in ticks of 1/fps ms (1/1 ms with no frame rate), so that
// refreshes add up exactly.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

class ProgramClock {
 public:
  ProgramClock(int fps, bool real_time)
      : fps_(fps),
        per_ms_(fps > 0 ? static_cast<uint64_t>(fps) : 1),
        real_time_(real_time),
        start_(std::chrono::steady_clock::now()) {}

  uint64_t ticks() const;
  uint64_t ticks_per_ms() const { return per_ms_; }
  uint64_t NowMs() const { return ticks() / per_ms_; }
  int fps() const { return fps_; }
  bool real_time() const { return real_time_; }

  void AdvanceMs(uint64_t ms);
  void AdvanceTicks(uint64_t ticks);
  void AdvanceRefresh();

 private:
  int fps_;
  uint64_t per_ms_;
  bool real_time_;
  std::chrono::steady_clock::time_point start_;
  uint64_t virtual_ticks_ = 0;
};

}  // namespace host
