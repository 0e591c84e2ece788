// The page's keyboard: a key press as the page reports it (KeyboardEvent.code,
// the key's position on a US layout, and the modifiers held) as the PC
// keyboard types it into the BIOS buffer. Ctrl+Pause and Ctrl+ScrollLock
// are Ctrl-Break. The page keeps F11 (full screen) for itself.
#pragma once

#include <optional>
#include <string_view>

#include "host/backend.h"

namespace host {

struct WebModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// What the press types, or nothing when the PC stores nothing for it.
std::optional<TypedKey> MapWebKey(std::string_view code, WebModifiers mods);

}  // namespace host
