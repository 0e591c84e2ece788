/*
 * Answers lookups of a key by its name or scan code from one table built at compile time, and
 * turns a key plus the modifiers held into the word a press stores. Entries whose words follow a
 * rule are made by helpers; the others are written out word by word. The lookups return pointers
 * into the constant table, so a result stays valid for the whole run and is not freed. A caller
 * finds an entry first and then passes it to PcKeyWord; none of this keeps any state.
 */
#include "platform/pc_keys.h"

#include <array>

namespace platform {
namespace {

// The shift is done in int, so the scan code's bits survive it: W(0x1C, 0x0D) is 1C0Dh.
constexpr uint16_t W(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// The name must be a single lower-case letter, as its character is worked out from name[0]. With
// Ctrl the character is the letter's place in the alphabet: "c" gives 2E63h, 2E43h and 2E03h.
constexpr PcKey Letter(std::string_view name, uint8_t scan) {
  const char c = name[0];
  return {name, scan, W(scan, static_cast<uint8_t>(c)),
          W(scan, static_cast<uint8_t>(c - 'a' + 'A')), W(scan, static_cast<uint8_t>(c - 'a' + 1))};
}

// Works for n from 1 to 10, where each of the three scan ranges runs without a gap: F1 has 3Bh,
// 54h and 5Eh, F10 has 44h, 5Dh and 67h. An n of 11 would give Shift the 5Eh that belongs to
// Ctrl+F1.
constexpr PcKey Function(std::string_view name, int n) {
  const uint8_t scan = static_cast<uint8_t>(0x3A + n);
  return {name, scan, W(scan, 0), W(static_cast<uint8_t>(0x53 + n), 0),
          W(static_cast<uint8_t>(0x5D + n), 0)};
}

// Keys of the US layout. Words the plain key read would throw away (the
// enhanced keyboard's extra combinations) are left out as 0.
constexpr std::array kKeys = {
    PcKey{"esc", 0x01, W(0x01, 0x1B), W(0x01, 0x1B), W(0x01, 0x1B)},
    PcKey{"1", 0x02, W(0x02, '1'), W(0x02, '!'), 0},
    PcKey{"2", 0x03, W(0x03, '2'), W(0x03, '@'), W(0x03, 0)},
    PcKey{"3", 0x04, W(0x04, '3'), W(0x04, '#'), 0},
    PcKey{"4", 0x05, W(0x05, '4'), W(0x05, '$'), 0},
    PcKey{"5", 0x06, W(0x06, '5'), W(0x06, '%'), 0},
    PcKey{"6", 0x07, W(0x07, '6'), W(0x07, '^'), W(0x07, 0x1E)},
    PcKey{"7", 0x08, W(0x08, '7'), W(0x08, '&'), 0},
    PcKey{"8", 0x09, W(0x09, '8'), W(0x09, '*'), 0},
    PcKey{"9", 0x0A, W(0x0A, '9'), W(0x0A, '('), 0},
    PcKey{"0", 0x0B, W(0x0B, '0'), W(0x0B, ')'), 0},
    PcKey{"minus", 0x0C, W(0x0C, '-'), W(0x0C, '_'), W(0x0C, 0x1F)},
    PcKey{"equals", 0x0D, W(0x0D, '='), W(0x0D, '+'), 0},
    PcKey{"backspace", 0x0E, W(0x0E, 0x08), W(0x0E, 0x08), W(0x0E, 0x7F)},
    PcKey{"tab", 0x0F, W(0x0F, 0x09), W(0x0F, 0), 0},
    Letter("q", 0x10),
    Letter("w", 0x11),
    Letter("e", 0x12),
    Letter("r", 0x13),
    Letter("t", 0x14),
    Letter("y", 0x15),
    Letter("u", 0x16),
    Letter("i", 0x17),
    Letter("o", 0x18),
    Letter("p", 0x19),
    PcKey{"lbracket", 0x1A, W(0x1A, '['), W(0x1A, '{'), W(0x1A, 0x1B)},
    PcKey{"rbracket", 0x1B, W(0x1B, ']'), W(0x1B, '}'), W(0x1B, 0x1D)},
    PcKey{"enter", 0x1C, W(0x1C, 0x0D), W(0x1C, 0x0D), W(0x1C, 0x0A)},
    Letter("a", 0x1E),
    Letter("s", 0x1F),
    Letter("d", 0x20),
    Letter("f", 0x21),
    Letter("g", 0x22),
    Letter("h", 0x23),
    Letter("j", 0x24),
    Letter("k", 0x25),
    Letter("l", 0x26),
    PcKey{"semicolon", 0x27, W(0x27, ';'), W(0x27, ':'), 0},
    PcKey{"quote", 0x28, W(0x28, '\''), W(0x28, '"'), 0},
    PcKey{"backquote", 0x29, W(0x29, '`'), W(0x29, '~'), 0},
    PcKey{"backslash", 0x2B, W(0x2B, '\\'), W(0x2B, '|'), W(0x2B, 0x1C)},
    Letter("z", 0x2C),
    Letter("x", 0x2D),
    Letter("c", 0x2E),
    Letter("v", 0x2F),
    Letter("b", 0x30),
    Letter("n", 0x31),
    Letter("m", 0x32),
    PcKey{"comma", 0x33, W(0x33, ','), W(0x33, '<'), 0},
    PcKey{"period", 0x34, W(0x34, '.'), W(0x34, '>'), 0},
    PcKey{"slash", 0x35, W(0x35, '/'), W(0x35, '?'), 0},
    PcKey{"space", 0x39, W(0x39, ' '), W(0x39, ' '), W(0x39, ' ')},
    Function("f1", 1),
    Function("f2", 2),
    Function("f3", 3),
    Function("f4", 4),
    Function("f5", 5),
    Function("f6", 6),
    Function("f7", 7),
    Function("f8", 8),
    Function("f9", 9),
    Function("f10", 10),
    PcKey{"home", 0x47, W(0x47, 0), W(0x47, 0), W(0x77, 0)},
    PcKey{"up", 0x48, W(0x48, 0), W(0x48, 0), 0},
    PcKey{"pgup", 0x49, W(0x49, 0), W(0x49, 0), W(0x84, 0)},
    PcKey{"left", 0x4B, W(0x4B, 0), W(0x4B, 0), W(0x73, 0)},
    PcKey{"right", 0x4D, W(0x4D, 0), W(0x4D, 0), W(0x74, 0)},
    PcKey{"end", 0x4F, W(0x4F, 0), W(0x4F, 0), W(0x75, 0)},
    PcKey{"down", 0x50, W(0x50, 0), W(0x50, 0), 0},
    PcKey{"pgdn", 0x51, W(0x51, 0), W(0x51, 0), W(0x76, 0)},
    PcKey{"ins", 0x52, W(0x52, 0), W(0x52, 0), 0},
    PcKey{"del", 0x53, W(0x53, 0), W(0x53, 0), 0},
};

// The length is tested first, which keeps "f1" and "up" out and means name[0] is not read from an
// empty name.
bool IsLetter(const PcKey& key) {
  return key.name.size() == 1 && key.name[0] >= 'a' && key.name[0] <= 'z';
}

}  // namespace

const PcKey* FindPcKey(std::string_view name) {
  // The whole name has to match, case included: "enter" is found, "Enter" gives null.
  for (const PcKey& key : kKeys)
    if (key.name == name) return &key;
  return nullptr;
}

std::span<const PcKey> PcKeys() {
  return kKeys;
}

// Compares the key's own scan code, not the high byte of its words: 47h finds "home", but 77h,
// which Ctrl+Home stores, finds nothing.
const PcKey* FindPcKeyByScan(uint8_t scan) {
  for (const PcKey& key : kKeys)
    if (key.scan == scan) return &key;
  return nullptr;
}

std::optional<uint16_t> PcKeyWord(const PcKey& key, KeyModifiers mods) {
  uint16_t word;
  // Ctrl is tested first and so outranks Shift and Caps Lock: Ctrl+Shift+A still gives 1E01h.
  if (mods.ctrl) {
    word = key.ctrl;
  } else {
    bool shifted = mods.shift;
    // Caps Lock inverts Shift instead of adding to it, so both together give the lower-case letter
    // again.
    if (IsLetter(key) && mods.caps_lock) shifted = !shifted;
    word = shifted ? key.shift : key.normal;
  }
  // Ctrl+2 stores 0300h: a real word whose character is 0.
  if (word == 0) return std::nullopt;
  return word;
}

}  // namespace platform
