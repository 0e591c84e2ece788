// The host side of one run: it answers the machine's calls (keyboard,
// timer, console) by sampling the screen into frames, running the scripted
// keyboard, keeping the clock and asking the backend for the user's keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/host.h"
#include "platform/host/backend.h"
#include "platform/host/frames.h"
#include "platform/host/key_script.h"
#include "platform/host/program_clock.h"

namespace platform::host {

class Session : public Host {
 public:
  // A used-up script with no keyboard ends the run after this many tests.
  static constexpr uint64_t kTestsAfterScript = 100000;

  Session(Backend& backend, ProgramClock& clock, FrameRecorder& recorder,
          std::optional<KeyScript> script);

  // Before the program starts: the script's first keys.
  void Start();
  // After the program has ended, whatever the ending.
  void Finish();

  void BeforeKeyboard(KeyCall call) override;
  void Delay(uint32_t ms) override;
  void ConsoleLine(std::string_view line) override;

 private:
  [[noreturn]] void ScriptEnded();
  void AdvanceScript();
  bool WaitOutScriptTime();

  Backend& backend_;
  ProgramClock& clock_;
  FrameRecorder& recorder_;
  std::optional<KeyScript> script_;
  uint64_t tests_after_script_ = 0;
};

}  // namespace platform::host
