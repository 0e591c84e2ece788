/*
 * Counts time in ticks, either from the host's clock or from a virtual count that moves when an
 * Advance method is called.
 */
#include "host/program_clock.h"

#include <utility>

namespace host {

// start_ calls Now(), so now_ must be declared, and thereby initialised, before it.
ProgramClock::ProgramClock(int fps, bool real_time, HostNow now)
    : fps_(fps),
      per_ms_(fps > 0 ? static_cast<uint64_t>(fps) : 1),
      real_time_(real_time),
      now_(std::move(now)),
      start_(Now()) {}

uint64_t ProgramClock::ticks() const {
  if (!real_time_) return virtual_ticks_;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Now() - start_).count();
  return us <= 0 ? 0 : static_cast<uint64_t>(us) * per_ms_ / 1000;
}

ProgramClock::HostTime ProgramClock::WhenTicks(uint64_t ticks) const {
  // ticks() = floor(us * per_ms / 1000) reaches `ticks` at the first whole
  // microsecond us >= ticks * 1000 / per_ms.
  const uint64_t us = (ticks * 1000 + per_ms_ - 1) / per_ms_;
  // At 60 fps tick 1000 gives 16667 us; one microsecond earlier ticks() would still floor to 999.
  return start_ + std::chrono::microseconds(us);
}

void ProgramClock::AdvanceMs(uint64_t ms) {
  if (!real_time_) virtual_ticks_ += ms * per_ms_;
}

void ProgramClock::AdvanceTicks(uint64_t ticks) {
  if (!real_time_) virtual_ticks_ += ticks;
}

void ProgramClock::AdvanceTo(uint64_t ticks) {
  if (!real_time_ && ticks > virtual_ticks_) virtual_ticks_ = ticks;
}

}  // namespace host
