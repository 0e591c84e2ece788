// The host side of one run: it answers the machine's calls (keyboard,
// timer, display status, console) by sampling the screen into frames,
// running the scripted keyboard, keeping the clock and asking the backend
// for the user's keys. Each call holds the host's gate (host_gate.h), which
// the watchdog takes while the program computes without calling.
//
// Waits where the program would otherwise spin: a key test that finds no
// key with nothing shown and no wait since the previous test (headless: the
// clock standing still) idles, headless to a pending +Nms wait's end, in
// real time until a key or the next refresh; a status read at which the
// retrace bit has not changed since the previous read (headless: the clock
// standing still) moves on, or sleeps, to its next change.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/backend.h"
#include "host/frames.h"
#include "host/host_gate.h"
#include "host/key_script.h"
#include "host/program_clock.h"
#include "platform/host.h"

namespace host {

class Session : public platform::Host {
 public:
  // With no keyboard, a used-up script ends the run at a key read with an
  // empty buffer, once the program has tested the keyboard for this long of
  // its clock since, or at this many tests since, whichever comes first.
  static constexpr uint64_t kMsAfterScript = 10000;
  static constexpr uint64_t kTestsAfterScript = 100000;

  Session(Backend& backend, ProgramClock& clock, FrameRecorder& recorder,
          std::optional<KeyScript> script);

  // The program's name, which the host's own messages begin with.
  void set_program_name(std::string name) { program_name_ = std::move(name); }
  // Before the program starts: the script's first keys.
  void Start();
  // After the program has ended, whatever the ending.
  void Finish();

  void BeforeKeyboard(KeyCall call) override;
  void Delay(uint32_t ms) override;
  void ConsoleLine(std::string_view line) override;
  platform::DisplayTime BeforeStatusRead() override;
  HostGate& gate() { return gate_; }
  // The user typed Ctrl-Break (not the script): a key read or console line
  // ends the run, and should none come within kBreakGrace, the host does.
  bool break_typed() const { return break_typed_at_.has_value(); }
  static constexpr std::chrono::milliseconds kBreakGrace{250};
  // The last line the console wrote, for the host's hints.
  const std::string& last_console_line() const { return last_line_; }

 private:
  // Ends the run (kKeysRanOut) with a hint: the program `waited` for a key the
  // script does not type, or went on testing the keyboard long after it.
  [[noreturn]] void ScriptEnded(bool waited);
  void AdvanceScript();
  bool WaitOutScriptTime();
  // A key test after the script was used up: ends the run at its limits.
  void CountTestAfterScript();
  // What the user typed into the BIOS buffer, then a pending interrupt
  // honoured: the session alone does both, after every backend call.
  void Deliver();
  void Poll();
  // Real time: waits until `until`, handing the user's keys over; with
  // `until_key`, returns as soon as a key is waiting.
  void WaitUntil(HostTime until, bool until_key);
  // A key test that finds nothing: idles where the program would spin.
  void IdleTest();
  platform::DisplayTime Display() const { return {clock_.ticks(), clock_.refresh_ticks()}; }

  Backend& backend_;
  ProgramClock& clock_;
  FrameRecorder& recorder_;
  std::optional<KeyScript> script_;
  std::string program_name_;
  std::optional<uint64_t> used_up_ticks_;  // the clock when the script was used up
  uint64_t tests_after_script_ = 0;
  std::string last_line_;
  uint64_t last_call_ticks_ = 0;             // the clock after the previous test or read
  uint64_t last_call_shown_ = 0;             // the recorder's shown screens then
  uint64_t waits_ = 0;                       // timer waits and status reads so far
  uint64_t last_call_waits_ = 0;             // ... at the previous test or read
  std::optional<uint64_t> last_read_ticks_;  // the clock at the previous status read
  HostGate gate_;
  std::optional<HostTime> break_typed_at_;
  std::vector<TypedKey> typed_;
};

}  // namespace host
