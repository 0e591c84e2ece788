/*
 * Answers the machine's keyboard, delay and console calls. Keyboard calls and delays first sample
 * the screen, so frames are taken at the moments when the program waits or looks for input.
 * Scripted keys are fed from the clock's ticks, so time must move on, really or virtually, before
 * a timed wait in the script can end.
 */
#include "platform/host/session.h"

#include <cstdio>

#include "platform/host/interrupt.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace platform::host {

Session::Session(Backend& backend, ProgramClock& clock, FrameRecorder& recorder,
                 std::optional<KeyScript> script)
    : backend_(backend), clock_(clock), recorder_(recorder), script_(std::move(script)) {}

void Session::Start() {
  if (script_) script_->Start(TheMachine().keyboard, clock_.ticks(), clock_.ticks_per_ms());
}

void Session::Finish() {
  recorder_.Sample(TheMachine());
  recorder_.Finish();
}

void Session::AdvanceScript() {
  if (script_) script_->Advance(TheMachine().keyboard, clock_.ticks(), clock_.ticks_per_ms());
}

void Session::ScriptEnded() {
  std::fflush(stdout);
  std::fputs("keyboard script ended\n", stderr);
  Halt(124);
}

void Session::BeforeKeyboard(KeyCall call) {
  Keyboard& keyboard = TheMachine().keyboard;
  recorder_.Sample(TheMachine());
  backend_.Poll(keyboard);
  HonourInterrupt();
  AdvanceScript();
  // Having no script counts as a script used up.
  const bool script_done = !script_ || script_->used_up();

  // A read loops until a character waits, trying in turn the script's timed wait, its other
  // pending wait, and the user's keyboard; with none of these left the run ends with 124.
  if (call == KeyCall::kRead) {
    while (!keyboard.KeyWaiting()) {
      if (WaitOutScriptTime()) {
        AdvanceScript();
      } else if (script_ && script_->EndPendingWait(clock_.ticks())) {
        AdvanceScript();
      } else if (backend_.has_keyboard()) {
        backend_.WaitForInput(keyboard);
        HonourInterrupt();
        AdvanceScript();
      } else {
        ScriptEnded();
      }
    }
  } else if (script_done && !backend_.has_keyboard()) {
    // Only tests are counted here, and the count is not reset, so a program polling for a key that
    // cannot come still ends.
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
      // Rounded up so that the sleep does not end short of the wait: at 1000 ticks per ms, 2500
      // ticks left give 3 ms.
      const uint64_t ms = (*end - now + clock_.ticks_per_ms() - 1) / clock_.ticks_per_ms();
      backend_.Sleep(static_cast<uint32_t>(ms), TheMachine().keyboard);
      HonourInterrupt();
    } else {
      clock_.AdvanceTicks(*end - now);
    }
  }
  // Also true when the end had already passed, so that the caller advances the script.
  return true;
}

void Session::Delay(uint32_t ms) {
  recorder_.Sample(TheMachine());
  HonourInterrupt();
  if (clock_.real_time())
    backend_.Sleep(ms, TheMachine().keyboard);
  else
    clock_.AdvanceMs(ms);
}

void Session::ConsoleLine(std::string_view line) {
  if (!line.empty()) std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace platform::host
