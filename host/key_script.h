// The scripted keyboard: a list of key names and waits, separated by blanks.
//   key names  enter esc space tab backspace a-z 0-9 f1-f10 up down left
//              right home end pgup pgdn ins del ctrl-break ... (KeyNames()),
//              in any case: Enter, ENTER and enter are one key
//   +N         wait for N keyboard tests or key reads of the program
//   +Nms       wait until the program's clock has moved on N ms
// A wait begins when the item before it is done, or at the start for a
// first item. Keys before the first wait are typed before the program runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/exit_codes.h"
#include "platform/keyboard.h"

namespace host {

class KeyScript {
 public:
  struct Item {
    enum class Kind { kKey, kCtrlBreak, kWaitCalls, kWaitMs };
    Kind kind;
    uint64_t value;  // the BIOS word of a key, or the wait's N
  };

  // The script; throws scaler::Error (ExitCode::kUsage) naming the bad item.
  static KeyScript Parse(std::string_view text);
  // The key names a script takes, for --help: "a ... z, 0 ... 9, f1 ... f10,
  // esc, minus, ..., ctrl-break".
  static std::string KeyNames();

  // Types the keys before the first wait; the clock is at `ticks`.
  void Start(platform::Keyboard& keyboard, uint64_t ticks, uint64_t ticks_per_ms);
  // Goes on as far as it can: done waits end, keys after them are typed.
  void Advance(platform::Keyboard& keyboard, uint64_t ticks, uint64_t ticks_per_ms);
  // Ends a pending wait at once (a key read found nothing). False if none.
  bool EndPendingWait(uint64_t ticks);
  // The clock at which a pending +Nms wait is done, if one is pending.
  std::optional<uint64_t> PendingTimeWaitEnd(uint64_t ticks_per_ms) const;
  // One keyboard test or read of the program, for the pending wait.
  void Count();

  bool used_up() const { return next_ >= items_.size(); }
  const std::vector<Item>& items() const { return items_; }

 private:
  void MoveOn(uint64_t ticks);

  std::vector<Item> items_;
  size_t next_ = 0;
  uint64_t counted_ = 0;      // tests and reads since the pending wait began
  uint64_t began_ticks_ = 0;  // the clock when it began
};

}  // namespace host
