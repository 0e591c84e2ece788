/*
 * Keeps the typed keys in a ring buffer and serves them one character at a time. KeyPressed and
 * ReadKey call the host first, as that is when new keys are delivered.
 */
#include "platform/keyboard.h"

#include "platform/machine.h"
#include "platform/runtime.h"

namespace platform {

bool Keyboard::Type(uint16_t word) {
  if (count_ == kCapacity) return false;
  // With head 13 and 4 keys held, the new word goes to slot 17 % 15 = 2.
  words_[(head_ + count_) % kCapacity] = word;
  ++count_;
  return true;
}

void Keyboard::CtrlBreak() {
  count_ = 0;
  held_scan_ = false;
  Type(0x0000);
  break_ = true;
}

char Keyboard::TakeCharacter() {
  if (held_scan_) {
    held_scan_ = false;
    return static_cast<char>(scan_);
  }
  const uint16_t word = words_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  const uint8_t character = static_cast<uint8_t>(word & 0xFF);
  if (character == 0) {
    // The word 3B00h yields 0 now and 3Bh on the next call.
    held_scan_ = true;
    scan_ = static_cast<uint8_t>(word >> 8);
  }
  return static_cast<char>(character);
}

void Keyboard::ClearBreak() {
  count_ = 0;
  held_scan_ = false;
  break_ = false;
}

void Keyboard::Reset() {
  *this = Keyboard{};
}

void CheckBreak() {
  Machine& m = TheMachine();
  if (!m.keyboard.break_recorded()) return;
  m.keyboard.ClearBreak();
  m.console.WriteLine("^C");
  Halt(255);
}

bool KeyPressed() {
  Machine& m = TheMachine();
  m.host->BeforeKeyboard(Host::KeyCall::kTest);
  return m.keyboard.KeyWaiting();
}

char ReadKey() {
  Machine& m = TheMachine();
  m.host->BeforeKeyboard(Host::KeyCall::kRead);
  // Checked after the host's wait, which may have recorded a break, and before the 0000h word
  // could be taken as a key.
  CheckBreak();
  if (!m.keyboard.KeyWaiting()) Halt(124);  // a host that has no more keys
  return m.keyboard.TakeCharacter();
}

void NullHost::BeforeKeyboard(KeyCall) {}

}  // namespace platform
