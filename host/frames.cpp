#include "host/frames.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"

namespace host {

std::array<uint8_t, 768> Palette8(const platform::Screen& screen) {
  std::array<uint8_t, 768> rgb;
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = Expand6to8(screen.dac[i]);
  return rgb;
}

namespace {

// The parts of a sample taken at `taken` that may differ from what the
// machine holds at `now`. A mode set, or counts that went back (another
// machine), may have changed any part.
struct Stale {
  bool pixels, dac, text;
};
Stale StaleParts(const platform::ScreenWrites& now, const platform::ScreenWrites& taken,
                 bool first) {
  const bool all = first || now.mode_sets != taken.mode_sets || now.graphics < taken.graphics ||
                   now.dac < taken.dac || now.text < taken.text;
  return {all || now.graphics != taken.graphics, all || now.dac != taken.dac,
          all || now.text != taken.text};
}

}  // namespace

uint64_t FrameRecorder::Show() {
  uint64_t at = clock_.ticks();
  if (shown_ticks_) at = std::max(at, *shown_ticks_ + clock_.refresh_ticks());
  clock_.AdvanceTo(at);
  shown_ticks_ = at;
  ++shown_;
  return at;
}

bool FrameRecorder::Sample(const platform::Machine& machine) {
  const bool shown = number_ == 0 || platform::WroteToScreen(machine, writes_);
  writes_ = platform::CountScreenWrites(machine);
  if (!shown) return false;  // nothing written: the screen is the last one shown

  // Only the parts the mode shows: the others are left as they were, and
  // are stale until a mode set shows them (which makes every part stale).
  const uint8_t mode = machine.vga.mode;
  const bool graphics = mode == platform::kMode13h;
  const Stale stale = StaleParts(writes_, taken_, number_ == 0);
  const uint8_t* pixels = machine.memory.View(platform::kGraphicsSegment, 0);
  const uint8_t* text = machine.memory.View(platform::kTextSegment, 0);
  const std::array<uint8_t, 768>& dac = machine.dac.components();
  platform::Screen& last = *last_;
  const bool pixels_differ =
      graphics && stale.pixels && std::memcmp(pixels, last.pixels.data(), last.pixels.size()) != 0;
  const bool dac_differs = graphics && stale.dac && dac != last.dac;
  const bool text_differs =
      !graphics && stale.text && std::memcmp(text, last.text.data(), last.text.size()) != 0;
  const bool same =
      number_ > 0 && mode == last.mode && !pixels_differ && !dac_differs && !text_differs;
  // The parts compared are now up to date, as they are or once copied.
  taken_.mode_sets = writes_.mode_sets;
  if (graphics) {
    taken_.graphics = writes_.graphics;
    taken_.dac = writes_.dac;
  } else {
    taken_.text = writes_.text;
  }
  const uint64_t shown_ms = Show() / clock_.ticks_per_ms();
  if (same) {
    const Frame again{number_, last_ms_, last};
    for (FrameSink* sink : sinks_) sink->OnShownAgain(again);
    return false;
  }

  last.mode = mode;
  if (pixels_differ) std::memcpy(last.pixels.data(), pixels, last.pixels.size());
  if (dac_differs) last.dac = dac;
  if (text_differs) std::memcpy(last.text.data(), text, last.text.size());
  last.cursor_row = machine.console.row();
  last.cursor_col = machine.console.col();
  ++number_;
  last_ms_ = shown_ms;
  const Frame frame{number_, last_ms_, last};
  for (FrameSink* sink : sinks_) sink->OnFrame(frame);
  return true;
}

void FrameRecorder::Finish() {
  uint64_t end = clock_.ticks();
  if (shown_ticks_) end = std::max(end, *shown_ticks_ + clock_.refresh_ticks());
  for (FrameSink* sink : sinks_) sink->Finish(end / clock_.ticks_per_ms());
}

}  // namespace host
