// A host backend: where the screen is shown and where the user's keys come
// from. It is told "here is a new frame, show it", "the same screen again",
// "what did the user type", "wait until then", and "the program wrote this
// line"; everything else (the BIOS keyboard, the scripted keyboard, the
// clock, interrupts, recording) belongs to the session around it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/frames.h"

namespace host {

// A key the user typed; the session types it into the BIOS buffer.
struct TypedKey {
  enum class Kind { kKey, kCtrlBreak };
  Kind kind = Kind::kKey;
  uint16_t word = 0;  // the BIOS word of a kKey: scan code << 8 | character
};

using HostClock = std::chrono::steady_clock;
using HostTime = HostClock::time_point;

// From FrameSink: OnFrame gets each new frame, OnShownAgain the same screen
// shown once more, Finish the end of the program. A real-time backend paces
// in both OnFrame and OnShownAgain: it returns no sooner than one refresh
// after the screen it showed before.
class Backend : public FrameSink {
 public:
  // The program's clock is the host's own (true) or virtual (false).
  virtual bool real_time() const = 0;
  // The user has a keyboard here.
  virtual bool has_keyboard() const = 0;
  // Appends what the user typed since the last call. Never blocks.
  virtual void Poll(std::vector<TypedKey>& typed) = 0;
  // Blocks until `until`, until the user types (appended to `typed`), or
  // until an interrupt is requested, burning no processor. May return
  // sooner; the session asks again.
  virtual void Wait(HostTime until, std::vector<TypedKey>& typed) = 0;
  // A line the program's console wrote, without its line end. The default
  // writes it to standard output at once.
  virtual void ConsoleLine(std::string_view line);
  // From the watchdog's thread (watchdog.h), never during another call,
  // while the program computes without calling the host: looks for the
  // user's request to end the run (a closed window, Ctrl-C typed) and calls
  // RequestInterrupt(). Draws nothing and blocks not; what else the user
  // typed is kept for the next Poll. The default looks for nothing.
  virtual void WatchWhileBusy() {}
};

}  // namespace host
