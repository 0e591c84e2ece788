// The host's keyboard: a key press, named by the key's position on the
// keyboard as the web's KeyboardEvent.code names it ("KeyA", "Digit1",
// "Enter", "F1", "ArrowUp", "Numpad8", ...: a US layout's key at that
// place) with the modifiers held, as the PC keyboard types it into the BIOS
// buffer, or as one of the keys the host keeps for itself (full screen,
// screenshot). Ctrl+Pause and Ctrl+ScrollLock are Ctrl-Break. Every
// backend with a keyboard maps its keys through this one table: the window
// from SDL scancodes, the web page from KeyboardEvent.code, the terminal
// from the sequences it decodes.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

struct HostModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

enum class HostAction {
  kNone,              // the PC stores nothing for it
  kType,              // `word` goes into the BIOS buffer
  kCtrlBreak,         // the break
  kToggleFullscreen,  // F11, Alt+Enter: never seen by the program
  kScreenshot,        // F12: never seen by the program
};

struct HostKey {
  HostAction action = HostAction::kNone;
  uint16_t word = 0;  // scan code << 8 | character, for kType
};

// An unknown code is a key the PC lacks: kNone.
HostKey MapKeyCode(std::string_view code, HostModifiers mods);

}  // namespace host
