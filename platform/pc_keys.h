// The keys of a PC keyboard as the BIOS's plain key read returns them: a
// 16-bit word, scan code in the high byte and character in the low byte (0
// for keys without a character). The scripted keyboard and the window's
// keyboard both type keys through this table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

struct PcKey {
  std::string_view name;  // the scripted keyboard's name for it
  uint8_t scan;
  uint16_t normal;  // words the BIOS stores; 0 where the key gives nothing
  uint16_t shift;
  uint16_t ctrl;
};

// The key with that script name ("enter", "a", "f1", "up", ...), if any.
const PcKey* FindPcKey(std::string_view name);
// Every key of the table, in the order of their scan codes.
std::span<const PcKey> PcKeys();
// The key with that scan code, if it is one of the table's.
const PcKey* FindPcKeyByScan(uint8_t scan);

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool caps_lock = false;
};

// The word a press of `key` stores with these modifiers, or nothing when the
// BIOS stores none for that combination. Caps Lock shifts letters only.
std::optional<uint16_t> PcKeyWord(const PcKey& key, KeyModifiers mods);

}  // namespace platform
