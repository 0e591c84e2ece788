// The program's clock. Headless it is virtual: it starts at 0 and moves on
// only by the program's timer waits, to where a shown frame is shown (one
// refresh, 1000/fps ms, after the one before at the soonest), at a retrace
// wait, and where the scripted keyboard idles, so that a run is the same
// every time. In a window it is the host's own clock, counted from the
// start.
//
// Time is kept in ticks of 1/fps ms (1/1 ms with no frame rate), so that
// refreshes add up exactly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace host {

class ProgramClock {
 public:
  using HostTime = std::chrono::steady_clock::time_point;
  // Where the host's time comes from: the steady clock, or a test's own.
  using HostNow = std::function<HostTime()>;

  ProgramClock(int fps, bool real_time, HostNow now = {});

  uint64_t ticks() const;
  uint64_t ticks_per_ms() const { return per_ms_; }
  uint64_t NowMs() const { return ticks() / per_ms_; }
  int fps() const { return fps_; }
  bool real_time() const { return real_time_; }

  // The host's time now.
  HostTime Now() const { return now_ ? now_() : std::chrono::steady_clock::now(); }
  // Real time: the first host time at which ticks() reaches `ticks`.
  HostTime WhenTicks(uint64_t ticks) const;

  // Virtual time only; the host's clock moves by itself.
  void AdvanceMs(uint64_t ms);
  void AdvanceTicks(uint64_t ticks);
  // Moves the virtual clock on to `ticks` if it is not there yet.
  void AdvanceTo(uint64_t ticks);
  // One refresh in ticks: 1000 (1/fps s), 0 with no frame rate.
  uint64_t refresh_ticks() const { return fps_ > 0 ? 1000 : 0; }

 private:
  int fps_;
  uint64_t per_ms_;
  bool real_time_;
  HostNow now_;
  HostTime start_;
  uint64_t virtual_ticks_ = 0;
};

}  // namespace host
