/*
 * Turns a key's code name and the modifiers held into a word with the scan code in the high byte
 * and the character in the low one. MapWebKey tries the Ctrl-Break keys, the keypad tables and
 * then the main table, and the first matching name decides the result. Ordinary presses go through
 * the platform's key table in TypeKey, while AltKey computes its words itself. An empty result
 * means that the press types nothing.
 */
#include "host/web/web_keys.h"

#include <cstdint>

#include "platform/pc_keys.h"

namespace host {
namespace {

// For example, W(0x35, '/') is 0x352F.
constexpr uint16_t W(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// Names are unique but scan codes are not: Enter and NumpadEnter share 0x1C, so both type the
// same.
struct CodeEntry {
  std::string_view code;
  uint8_t scan;  // the PC key at the same place
};

// clang-format off
constexpr CodeEntry kMainKeys[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B},
    {"Minus", 0x0C}, {"Equal", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13}, {"KeyT", 0x14},
    {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18}, {"KeyP", 0x19},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C}, {"NumpadEnter", 0x1C},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22},
    {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"Backslash", 0x2B},
    {"IntlBackslash", 0x2B},
    {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F}, {"KeyB", 0x30},
    {"KeyN", 0x31}, {"KeyM", 0x32}, {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
    {"Space", 0x39},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"Home", 0x47}, {"ArrowUp", 0x48}, {"PageUp", 0x49}, {"ArrowLeft", 0x4B},
    {"ArrowRight", 0x4D}, {"End", 0x4F}, {"ArrowDown", 0x50}, {"PageDown", 0x51},
    {"Insert", 0x52}, {"Delete", 0x53},
};
// clang-format on

// The keypad's digit keys: a digit with NumLock (or Shift without it),
// otherwise the cursor key printed under the digit. Keypad 5 has none.
struct PadKey {
  std::string_view code;
  // Also the scan code of the matching cursor key in kMainKeys: Numpad7 and Home are both 0x47.
  uint8_t scan;
  char digit;
};

constexpr PadKey kPadKeys[] = {
    {"Numpad7", 0x47, '7'}, {"Numpad8", 0x48, '8'},       {"Numpad9", 0x49, '9'},
    {"Numpad4", 0x4B, '4'}, {"Numpad5", 0x4C, '5'},       {"Numpad6", 0x4D, '6'},
    {"Numpad1", 0x4F, '1'}, {"Numpad2", 0x50, '2'},       {"Numpad3", 0x51, '3'},
    {"Numpad0", 0x52, '0'}, {"NumpadDecimal", 0x53, '.'},
};

// Holds the finished word, since neither Shift nor NumLock changes what these keys type.
struct PadSymbol {
  std::string_view code;
  uint16_t word;
};

constexpr PadSymbol kPadSymbols[] = {
    {"NumpadDivide", W(0x35, '/')},
    {"NumpadMultiply", W(0x37, '*')},
    {"NumpadSubtract", W(0x4A, '-')},
    {"NumpadAdd", W(0x4E, '+')},
};

std::optional<TypedKey> Typed(uint16_t word) {
  return TypedKey{TypedKey::Kind::kKey, word};
}

// Takes no account of Alt or NumLock, so the caller must settle both first. The result is empty if
// the platform's table lacks the scan code or has no word for it with these modifiers.
std::optional<TypedKey> TypeKey(uint8_t scan, WebModifiers mods) {
  const platform::PcKey* key = platform::FindPcKeyByScan(scan);
  if (!key) return std::nullopt;
  const auto word = platform::PcKeyWord(*key, {mods.shift, mods.ctrl, mods.caps_lock});
  return word ? Typed(*word) : std::nullopt;
}

// Alt with a letter, a digit row key or F1..F10 stores its Alt scan code and
// no character; Alt with anything else stores nothing.
std::optional<TypedKey> AltKey(uint8_t scan) {
  // The three letter rows, Q to P, A to L and Z to M; the gaps between them hold brackets, Enter
  // and punctuation.
  const bool letter = (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
                      (scan >= 0x2C && scan <= 0x32);
  if (letter) return Typed(W(scan, 0));
  // Moves 0x02..0x0D to 0x78..0x83, so Digit1 gives 0x7800. The range takes in Minus and Equal
  // too.
  if (scan >= 0x02 && scan <= 0x0D) return Typed(W(static_cast<uint8_t>(scan + 0x76), 0));
  // Moves 0x3B..0x44 to 0x68..0x71, so F1 gives 0x6800.
  if (scan >= 0x3B && scan <= 0x44) return Typed(W(static_cast<uint8_t>(scan + 0x2D), 0));
  return std::nullopt;
}

}  // namespace

std::optional<TypedKey> MapWebKey(std::string_view code, WebModifiers mods) {
  if (code == "Pause" || code == "ScrollLock") {
    if (!mods.ctrl) return std::nullopt;
    return TypedKey{TypedKey::Kind::kCtrlBreak, 0};
  }
  for (const PadKey& pad : kPadKeys) {
    if (pad.code != code) continue;
    if (mods.alt) return std::nullopt;
    // Shift inverts NumLock, so exactly one of them yields the digit: Numpad7 with NumLock alone
    // gives 0x4737. With both, with neither, or with Ctrl, the key goes on to TypeKey.
    if (!mods.ctrl && mods.num_lock != mods.shift)
      return Typed(W(pad.scan, static_cast<uint8_t>(pad.digit)));
    return TypeKey(pad.scan, mods);
  }
  for (const PadSymbol& pad : kPadSymbols)
    if (pad.code == code) return mods.ctrl || mods.alt ? std::nullopt : Typed(pad.word);
  for (const CodeEntry& entry : kMainKeys) {
    if (entry.code != code) continue;
    // Alt is handled before TypeKey, which is not told of it. Shift and CapsLock make no
    // difference here, and Ctrl with Alt types nothing.
    if (mods.alt) return mods.ctrl ? std::nullopt : AltKey(entry.scan);
    return TypeKey(entry.scan, mods);
  }
  return std::nullopt;
}

}  // namespace host
