/*
 * Turns an SDL scancode and the modifiers held into a BIOS word or an action of the host.
 * MapHostKey first picks out the host's own keys and the break, then searches three tables in
 * turn: keypad digits, keypad operators, main keys. The first and last give a PC scan code, which
 * TypeKey or AltKey makes into a word; the operators carry theirs ready made. A key in no table,
 * or a combination that stores nothing, comes back as a default HostKey, whose action is kNone.
 */
#include "host/keys/host_keys.h"

#include <optional>

#include "platform/pc_keys.h"

namespace host {
namespace {

// The scan code is the high byte and the character the low one: W(0x35, '/') is 0x352F.
constexpr uint16_t W(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// Two SDL keys may share a scan code, as both Enter keys do with 0x1C; the SDL key is what the
// search goes by.
struct ScanEntry {
  SDL_Scancode sdl;
  uint8_t scan;  // the PC key at the same place of the US layout
};

// clang-format off
constexpr ScanEntry kMainKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_UP, 0x48}, {SDL_SCANCODE_PAGEUP, 0x49},
    {SDL_SCANCODE_LEFT, 0x4B}, {SDL_SCANCODE_RIGHT, 0x4D}, {SDL_SCANCODE_END, 0x4F},
    {SDL_SCANCODE_DOWN, 0x50}, {SDL_SCANCODE_PAGEDOWN, 0x51}, {SDL_SCANCODE_INSERT, 0x52},
    {SDL_SCANCODE_DELETE, 0x53},
};
// clang-format on

// The keypad's digit keys: a digit with NumLock (or Shift without it),
// otherwise the cursor key printed under the digit. Keypad 5 has none.
struct PadKey {
  SDL_Scancode sdl;
  uint8_t scan;
  char digit;
};

constexpr PadKey kPadKeys[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7'},      {SDL_SCANCODE_KP_8, 0x48, '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9'},      {SDL_SCANCODE_KP_4, 0x4B, '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5'},      {SDL_SCANCODE_KP_6, 0x4D, '6'},
    {SDL_SCANCODE_KP_1, 0x4F, '1'},      {SDL_SCANCODE_KP_2, 0x50, '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3'},      {SDL_SCANCODE_KP_0, 0x52, '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.'},
};

// The keypad's operators: their character with or without Shift.
struct PadSymbol {
  SDL_Scancode sdl;
  uint16_t word;
};

constexpr PadSymbol kPadSymbols[] = {
    {SDL_SCANCODE_KP_DIVIDE, W(0x35, '/')},
    {SDL_SCANCODE_KP_MULTIPLY, W(0x37, '*')},
    {SDL_SCANCODE_KP_MINUS, W(0x4A, '-')},
    {SDL_SCANCODE_KP_PLUS, W(0x4E, '+')},
};

HostKey Typed(uint16_t word) {
  return {HostAction::kType, word};
}

// NumLock and Alt are not passed on, so the caller must have dealt with them before. A scan code
// without a PC key, or a key with no word under these modifiers, gives kNone.
HostKey TypeKey(uint8_t scan, HostModifiers mods) {
  const platform::PcKey* key = platform::FindPcKeyByScan(scan);
  if (!key) return {};
  const auto word = platform::PcKeyWord(*key, {mods.shift, mods.ctrl, mods.caps_lock});
  return word ? Typed(*word) : HostKey{};
}

// Alt with a letter, a digit row key or F1..F10 stores its Alt scan code and
// no character; Alt with anything else stores nothing.
HostKey AltKey(uint8_t scan) {
  // The three letter rows, Q to P, A to L and Z to M. The codes between them belong to other keys,
  // such as Enter and the brackets, so one single range would not do.
  const bool letter = (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
                      (scan >= 0x2C && scan <= 0x32);
  if (letter) return Typed(W(scan, 0));
  // The digit row runs on through minus and equals: 1 goes from 0x02 to 0x78, and equals from 0x0D
  // to 0x83.
  if (scan >= 0x02 && scan <= 0x0D) return Typed(W(static_cast<uint8_t>(scan + 0x76), 0));
  // F1 goes from 0x3B to 0x68, and F10 from 0x44 to 0x71.
  if (scan >= 0x3B && scan <= 0x44) return Typed(W(static_cast<uint8_t>(scan + 0x2D), 0));
  return {};
}

}  // namespace

HostKey MapHostKey(SDL_Scancode scancode, HostModifiers mods) {
  switch (scancode) {
    case SDL_SCANCODE_F11:
      return {HostAction::kToggleFullscreen};
    case SDL_SCANCODE_F12:
      return {HostAction::kScreenshot};
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_SCROLLLOCK:
      // Without Ctrl these two keys do nothing.
      return mods.ctrl ? HostKey{HostAction::kCtrlBreak} : HostKey{};
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Must come before the tables, where AltKey would give nothing for Enter. Without Alt, both
      // Enter keys go on to the main table.
      if (mods.alt) return {HostAction::kToggleFullscreen};
      break;
    default:
      break;
  }
  for (const PadKey& pad : kPadKeys) {
    if (pad.sdl != scancode) continue;
    if (mods.alt) return {};
    // NumLock and Shift cancel each other out: just one of them gives the digit, both or neither
    // the cursor key. Keypad 7 with NumLock alone is 0x4737; with neither, TypeKey looks up scan
    // code 0x47. Ctrl takes that second way whatever NumLock says.
    if (!mods.ctrl && mods.num_lock != mods.shift)
      return Typed(W(pad.scan, static_cast<uint8_t>(pad.digit)));
    return TypeKey(pad.scan, mods);
  }
  for (const PadSymbol& pad : kPadSymbols)
    if (pad.sdl == scancode) return mods.ctrl || mods.alt ? HostKey{} : Typed(pad.word);
  for (const ScanEntry& entry : kMainKeys) {
    if (entry.sdl != scancode) continue;
    // Ctrl and Alt together type nothing; Enter with both was already taken above as full screen.
    if (mods.alt) return mods.ctrl ? HostKey{} : AltKey(entry.scan);
    return TypeKey(entry.scan, mods);
  }
  return {};
}

}  // namespace host
