#include "host/session.h"

#include <algorithm>

#include "host/interrupt.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace host {

Session::Session(Backend& backend, ProgramClock& clock, FrameRecorder& recorder,
                 std::optional<KeyScript> script)
    : backend_(backend), clock_(clock), recorder_(recorder), script_(std::move(script)) {}

void Session::Start() {
  if (script_)
    script_->Start(platform::TheMachine().keyboard, clock_.ticks(), clock_.ticks_per_ms());
}

void Session::Finish() {
  recorder_.Sample(platform::TheMachine());
  recorder_.Finish();
}

void Session::AdvanceScript() {
  if (script_)
    script_->Advance(platform::TheMachine().keyboard, clock_.ticks(), clock_.ticks_per_ms());
}

void Session::ScriptEnded() {
  std::fflush(stdout);
  std::fputs("keyboard script ended\n", stderr);
  platform::Halt(124);
}

void Session::Deliver() {
  platform::Keyboard& keyboard = platform::TheMachine().keyboard;
  for (const TypedKey& key : typed_) {
    if (key.kind == TypedKey::Kind::kCtrlBreak)
      keyboard.CtrlBreak();
    else
      keyboard.Type(key.word);
  }
  typed_.clear();
  HonourInterrupt();
}

void Session::Poll() {
  backend_.Poll(typed_);
  Deliver();
}

void Session::WaitUntil(HostTime until, bool until_key) {
  const platform::Keyboard& keyboard = platform::TheMachine().keyboard;
  while (!(until_key && keyboard.KeyWaiting()) && HostClock::now() < until) {
    backend_.Wait(until, typed_);
    Deliver();
  }
}

void Session::BeforeKeyboard(KeyCall call) {
  platform::Keyboard& keyboard = platform::TheMachine().keyboard;
  recorder_.Sample(platform::TheMachine());
  Poll();
  AdvanceScript();
  const bool script_done = !script_ || script_->used_up();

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
        ScriptEnded();
      }
    }
  } else if (script_done && !backend_.has_keyboard()) {
    if (++tests_after_script_ == kTestsAfterScript) ScriptEnded();
  }
  if (script_) script_->Count();
}

// A key read with nothing waiting while the script waits for time: the
// program sits idle until then, as at a real keyboard, so that a recording
// holds the screen. True if it waited.
bool Session::WaitOutScriptTime() {
  if (!script_) return false;
  const auto end = script_->PendingTimeWaitEnd(clock_.ticks_per_ms());
  if (!end) return false;
  const uint64_t now = clock_.ticks();
  if (*end > now) {
    if (clock_.real_time()) {
      const uint64_t ms = (*end - now + clock_.ticks_per_ms() - 1) / clock_.ticks_per_ms();
      WaitUntil(HostClock::now() + std::chrono::milliseconds(ms), false);
    } else {
      clock_.AdvanceTicks(*end - now);
    }
  }
  return true;
}

void Session::Delay(uint32_t ms) {
  recorder_.Sample(platform::TheMachine());
  HonourInterrupt();
  if (clock_.real_time())
    WaitUntil(HostClock::now() + std::chrono::milliseconds(ms), false);
  else
    clock_.AdvanceMs(ms);
}

void Session::ConsoleLine(std::string_view line) {
  backend_.ConsoleLine(line);
}

}  // namespace host
