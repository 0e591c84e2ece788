#include "host/program_clock.h"

namespace host {

uint64_t ProgramClock::ticks() const {
  if (!real_time_) return virtual_ticks_;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  return static_cast<uint64_t>(us) * per_ms_ / 1000;
}

void ProgramClock::AdvanceMs(uint64_t ms) {
  if (!real_time_) virtual_ticks_ += ms * per_ms_;
}

void ProgramClock::AdvanceTicks(uint64_t ticks) {
  if (!real_time_) virtual_ticks_ += ticks;
}

void ProgramClock::AdvanceRefresh() {
  if (!real_time_ && fps_ > 0) virtual_ticks_ += 1000;
}

}  // namespace host
