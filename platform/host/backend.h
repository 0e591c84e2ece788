// A host backend: where the screen is shown and where keys come from. It is
// told "here is a new frame, show it", "deliver what the user typed", "wait
// so long"; everything else (the scripted keyboard, the clock, recording)
// belongs to the session around it.
#pragma once

#include <cstdint>

#include "platform/host/frames.h"
#include "platform/keyboard.h"

namespace platform::host {

class Backend : public FrameSink {
 public:
  // The program's clock is the host's own (true) or virtual (false).
  virtual bool real_time() const = 0;
  // The user has a keyboard here.
  virtual bool has_keyboard() const = 0;
  // Delivers what the user typed since the last call. May end the program
  // (window closed, interrupt): it then writes "^C" and exits with 255.
  virtual void Poll(Keyboard& keyboard) = 0;
  // Blocks until the user types something (or some other host event).
  virtual void WaitForInput(Keyboard& keyboard) = 0;
  // Waits `ms` of host time, staying responsive, burning no processor.
  virtual void Sleep(uint32_t ms, Keyboard& keyboard) = 0;
};

// No screen and no keyboard: the scripted keyboard is the only input and
// the clock is virtual, so that a run is deterministic and fast.
class HeadlessBackend : public Backend {
 public:
  void OnFrame(const Frame&) override {}
  bool real_time() const override { return false; }
  bool has_keyboard() const override { return false; }
  void Poll(Keyboard&) override {}
  void WaitForInput(Keyboard&) override {}
  void Sleep(uint32_t, Keyboard&) override {}
};

}  // namespace platform::host
