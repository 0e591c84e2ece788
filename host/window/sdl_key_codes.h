// The window's keys: SDL scancodes (positions on the keyboard) by their
// KeyboardEvent.code names, for the host's key table.
#pragma once

#include <SDL2/SDL_scancode.h>

#include <string_view>

#include "host/keys/host_keys.h"

namespace host {

// The code name of the key at `scancode`; empty for keys the table lacks.
std::string_view KeyCodeOfScancode(SDL_Scancode scancode);

// A key press in the window as the PC keyboard types it.
inline HostKey MapHostKey(SDL_Scancode scancode, HostModifiers mods) {
  return MapKeyCode(KeyCodeOfScancode(scancode), mods);
}

}  // namespace host
