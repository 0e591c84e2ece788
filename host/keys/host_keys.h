// The window's keyboard: a host key press (an SDL scancode, so by position
// on a US layout, and the modifiers held) as the PC keyboard types it into
// the BIOS buffer, or as one of the keys the host keeps for itself (full
// screen, screenshot). Ctrl+Pause and Ctrl+ScrollLock are Ctrl-Break.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <cstdint>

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

HostKey MapHostKey(SDL_Scancode scancode, HostModifiers mods);

}  // namespace host
