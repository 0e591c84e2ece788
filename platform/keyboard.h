// The BIOS keyboard buffer, and the key read of the programs' run-time on
// top of it. The buffer holds 15 keys; a further key is dropped. A key
// without a character is read as two characters, 0 and then its scan code,
// which waits outside the buffer for the next read or test.
//
// Ctrl-Break empties the buffer, puts the word 0000h into it as the PC BIOS
// does, and records the break: the next key read or console line then writes
// "^C" and ends the program with exit code 255.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class Keyboard {
 public:
  static constexpr int kCapacity = 15;

  // A key press: the BIOS word (scan << 8 | character). False if dropped.
  bool Type(uint16_t word);
  void CtrlBreak();

  // True when a character is waiting (in the buffer or the held scan code).
  bool KeyWaiting() const { return held_scan_ || count_ > 0; }
  // Takes one character; there must be one waiting.
  char TakeCharacter();
  int buffered() const { return count_; }

  bool break_recorded() const { return break_; }
  // The run-time's response to a break: buffer emptied, break forgotten.
  void ClearBreak();
  void Reset();

 private:
  std::array<uint16_t, kCapacity> words_{};
  int head_ = 0;
  int count_ = 0;
  bool held_scan_ = false;
  uint8_t scan_ = 0;
  bool break_ = false;
};

// The programs' calls. Both let the host sample the screen and deliver keys
// first; ReadKey waits until a character is there.
bool KeyPressed();
char ReadKey();

// Ends the program with "^C" and exit code 255 if a break was recorded.
void CheckBreak();

}  // namespace platform
