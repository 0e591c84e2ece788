// What the emulated PC asks of the host it runs on. The host samples the
// screen, delivers key presses and keeps the program's clock; the machine
// tells it when the program touches the keyboard, waits, reads the display's
// status, or writes a line.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/vga.h"

namespace platform {

class Host {
 public:
  enum class KeyCall { kTest, kRead };

  virtual ~Host() = default;

  // Before the program's keyboard test is answered or its read takes a
  // character. For a read the host returns only when a character is waiting,
  // or ends the program.
  virtual void BeforeKeyboard(KeyCall call) = 0;
  // The program waits `ms` milliseconds.
  virtual void Delay(uint32_t ms) = 0;
  // A line the console wrote, without its line end.
  virtual void ConsoleLine(std::string_view line) = 0;
  // Before the program's read of the VGA's input status: the display's
  // time then (vga.h). The host may first move its clock on, or wait, to
  // the next change of the retrace (a program waiting for it).
  virtual DisplayTime BeforeStatusRead() = 0;
};

// A host with no screen, no keys and no clock: for tests of single modules.
// A key read with nothing waiting ends the program with exit code 124.
class NullHost : public Host {
 public:
  void BeforeKeyboard(KeyCall call) override;
  void Delay(uint32_t) override {}
  void ConsoleLine(std::string_view) override {}
  // No refresh: the retrace comes and goes at every read.
  DisplayTime BeforeStatusRead() override { return {}; }
};

}  // namespace platform
