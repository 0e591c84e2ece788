#include "host/session.h"

#include <cstdio>

#include "host/exit_codes.h"
#include "host/interrupt.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace host {

Session::Session(Backend& backend, ProgramClock& clock, FrameRecorder& recorder,
                 std::optional<KeyScript> script)
    : backend_(backend), clock_(clock), recorder_(recorder), script_(std::move(script)) {}

void Session::Start() {
  HostCall call(gate_);
  last_call_ticks_ = clock_.ticks();
  if (!script_) {
    used_up_ticks_ = clock_.ticks();  // no script: nothing more to type
    return;
  }
  script_->Start(platform::TheMachine().keyboard, clock_.ticks(), clock_.ticks_per_ms());
  if (script_->used_up()) used_up_ticks_ = clock_.ticks();
}

void Session::Finish() {
  gate_.End();
  recorder_.Sample(platform::TheMachine());
  recorder_.Finish();
}

void Session::AdvanceScript() {
  if (!script_ || script_->used_up()) return;
  script_->Advance(platform::TheMachine().keyboard, clock_.ticks(), clock_.ticks_per_ms());
  if (script_->used_up()) used_up_ticks_ = clock_.ticks();
}

void Session::ScriptEnded(bool waited) {
  std::fflush(stdout);
  const std::string prefix = program_name_.empty() ? "" : program_name_ + ": ";
  std::fprintf(stderr, "%skeyboard script ended (%s)\n", prefix.c_str(),
               waited ? "the program waits for a key after the last one: add keys to --keys"
                      : "the program went on testing the keyboard after the last key: end it "
                        "with a key in --keys");
  platform::Halt(ToInt(ExitCode::kKeysRanOut));
}

void Session::Deliver() {
  platform::Keyboard& keyboard = platform::TheMachine().keyboard;
  for (const TypedKey& key : typed_) {
    if (key.kind == TypedKey::Kind::kCtrlBreak) {
      keyboard.CtrlBreak();
      if (!break_typed_at_) break_typed_at_ = clock_.Now();
    } else {
      keyboard.Type(key.word);
    }
  }
  typed_.clear();
  // The user's Ctrl-Break ends the run soon even where the program never
  // reads a key or writes a line (a KeyPressed loop that ignores keys).
  if (break_typed_at_ && clock_.Now() - *break_typed_at_ >= kBreakGrace) RequestInterrupt();
  HonourInterrupt();
}

void Session::Poll() {
  backend_.Poll(typed_);
  Deliver();
}

void Session::WaitUntil(HostTime until, bool until_key) {
  const platform::Keyboard& keyboard = platform::TheMachine().keyboard;
  while (!(until_key && keyboard.KeyWaiting()) && clock_.Now() < until) {
    backend_.Wait(until, typed_);
    Deliver();
  }
}

void Session::BeforeKeyboard(KeyCall call) {
  HostCall host_call(gate_);
  platform::Keyboard& keyboard = platform::TheMachine().keyboard;
  recorder_.Sample(platform::TheMachine());
  Poll();
  AdvanceScript();

  if (call == KeyCall::kRead) {
    while (!keyboard.KeyWaiting()) {
      if (WaitOutScriptTime()) {
        AdvanceScript();
      } else if (script_ && script_->EndPendingWait(clock_.ticks())) {
        AdvanceScript();
      } else if (backend_.has_keyboard()) {
        WaitUntil(HostTime::max(), true);
        AdvanceScript();
      } else {
        ScriptEnded(true);
      }
    }
  } else {
    if (!keyboard.KeyWaiting()) IdleTest();
    if (used_up_ticks_ && !backend_.has_keyboard()) CountTestAfterScript();
  }
  if (script_) script_->Count();
  last_call_ticks_ = clock_.ticks();
  last_call_shown_ = recorder_.shown();
  last_call_waits_ = waits_;
}

void Session::IdleTest() {
  // A screen shown stands its refresh, and so moves the clock on (but for
  // no frame rate).
  const bool shown = recorder_.shown() != last_call_shown_ && clock_.refresh_ticks() > 0;
  if (shown) return;
  if (!clock_.real_time()) {
    // The virtual clock where the previous call left it: a loop of such
    // tests could repeat for ever. The program idles to a pending timed
    // wait's end, as at a real keyboard.
    if (clock_.ticks() == last_call_ticks_ && WaitOutScriptTime()) AdvanceScript();
    return;
  }
  // A poll of a still screen with no wait between: it rests until a key
  // or the next refresh, as cheap as a key read. No frame rate, no rest.
  if (waits_ != last_call_waits_ || clock_.refresh_ticks() == 0) return;
  const uint64_t refresh = clock_.refresh_ticks();
  WaitUntil(clock_.WhenTicks((clock_.ticks() / refresh + 1) * refresh), true);
  AdvanceScript();
}

void Session::CountTestAfterScript() {
  const uint64_t since = clock_.ticks() - *used_up_ticks_;
  if (since >= kMsAfterScript * clock_.ticks_per_ms() || ++tests_after_script_ == kTestsAfterScript)
    ScriptEnded(false);
}

// A pending +Nms wait: the program sits idle until its end, as at a real
// keyboard, so that a recording holds the screen; in real time a key the
// user types ends the idling. True if one was pending.
bool Session::WaitOutScriptTime() {
  if (!script_) return false;
  const auto end = script_->PendingTimeWaitEnd(clock_.ticks_per_ms());
  if (!end) return false;
  const uint64_t now = clock_.ticks();
  if (*end > now) {
    if (clock_.real_time())
      WaitUntil(clock_.WhenTicks(*end), true);
    else
      clock_.AdvanceTicks(*end - now);
  }
  return true;
}

void Session::Delay(uint32_t ms) {
  HostCall call(gate_);
  ++waits_;
  recorder_.Sample(platform::TheMachine());
  HonourInterrupt();
  if (clock_.real_time())
    WaitUntil(clock_.Now() + std::chrono::milliseconds(ms), false);
  else
    clock_.AdvanceMs(ms);
}

void Session::ConsoleLine(std::string_view line) {
  HostCall call(gate_);
  last_line_ = std::string(line);
  backend_.ConsoleLine(line);
}

platform::DisplayTime Session::BeforeStatusRead() {
  HostCall call(gate_);
  ++waits_;
  recorder_.Sample(platform::TheMachine());
  Poll();
  AdvanceScript();
  const platform::DisplayTime now = Display();
  if (now.refresh > 0 && last_read_ticks_) {
    if (!clock_.real_time()) {
      // Nothing has moved the clock since the previous read: a program
      // waiting for the retrace would wait for ever.
      if (now.ticks == *last_read_ticks_) clock_.AdvanceTo(platform::NextRetraceChange(now));
    } else if (platform::NextRetraceChange({*last_read_ticks_, now.refresh}) > now.ticks) {
      // No change since the previous read: sleep until the next one, and
      // answer as of that change, however late the wake-up (the retrace is
      // shorter than a sleep's slack).
      const uint64_t change = platform::NextRetraceChange(now);
      WaitUntil(clock_.WhenTicks(change), false);
      AdvanceScript();
      last_read_ticks_ = change;
      return {change, now.refresh};
    }
  }
  last_read_ticks_ = clock_.ticks();
  return Display();
}

}  // namespace host
