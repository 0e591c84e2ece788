// The page's keys by KeyboardEvent.code as the PC keyboard types them.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "host/web/web_keys.h"

namespace {

using host::MapWebKey;
using host::TypedKey;
using host::WebModifiers;

// Feeds MapWebKey a key code string with a set of modifiers and compares what it returns with the
// BIOS word a PC would store. WebKeyTest runs once for each Case in the table, where an empty word
// means that the key must type nothing. A separate test covers the chords that give a Ctrl-Break
// instead of a word. The tests share only the modifier constants, so the cases can run in any
// order.
constexpr WebModifiers kNone{};
constexpr WebModifiers kShift{.shift = true};
constexpr WebModifiers kCtrl{.ctrl = true};
constexpr WebModifiers kAlt{.alt = true};
constexpr WebModifiers kCaps{.caps_lock = true};
constexpr WebModifiers kNum{.num_lock = true};

struct Case {
  std::string_view code;
  WebModifiers mods;
  std::optional<uint16_t> word;  // nothing: the PC stores nothing
};

class WebKeyTest : public testing::TestWithParam<Case> {};

TEST_P(WebKeyTest, TypesTheBiosWord) {
  const Case& c = GetParam();
  const std::optional<TypedKey> key = MapWebKey(c.code, c.mods);
  // A mismatch ends the test here. Past the next line both sides hold a value, so c.word can be
  // dereferenced.
  ASSERT_EQ(key.has_value(), c.word.has_value()) << c.code;
  if (!key) return;
  EXPECT_EQ(key->kind, TypedKey::Kind::kKey) << c.code;
  EXPECT_EQ(key->word, *c.word) << c.code;
}

// The high byte is the scan code and the low byte the character. KeyA is 0x1E with 0x61 for 'a';
// Shift or Caps Lock makes it 0x41, Ctrl 0x01 and Alt 0x00. Alt with Digit1 changes the high byte
// as well, from 0x02 to 0x78.
INSTANTIATE_TEST_SUITE_P(
    Keys, WebKeyTest,
    testing::Values(Case{"Enter", kNone, 0x1C0D}, Case{"NumpadEnter", kNone, 0x1C0D},
                    Case{"Escape", kNone, 0x011B}, Case{"Space", kNone, 0x3920},
                    Case{"Backspace", kNone, 0x0E08}, Case{"Tab", kNone, 0x0F09},
                    Case{"KeyA", kNone, 0x1E61}, Case{"KeyA", kShift, 0x1E41},
                    Case{"KeyA", kCaps, 0x1E41}, Case{"KeyA", kCtrl, 0x1E01},
                    Case{"KeyA", kAlt, 0x1E00}, Case{"Digit1", kNone, 0x0231},
                    Case{"Digit1", kShift, 0x0221}, Case{"Digit1", kAlt, 0x7800},
                    // F1..F10 and the cursor keys: no character, read as 0 then the scan code.
                    Case{"F1", kNone, 0x3B00}, Case{"F10", kNone, 0x4400}, Case{"F1", kAlt, 0x6800},
                    Case{"ArrowUp", kNone, 0x4800}, Case{"ArrowLeft", kNone, 0x4B00},
                    Case{"Delete", kNone, 0x5300}, Case{"PageDown", kNone, 0x5100},
                    // The keypad: digits with NumLock, cursor keys without.
                    Case{"Numpad8", kNum, 0x4838}, Case{"Numpad8", kNone, 0x4800},
                    Case{"NumpadAdd", kNone, 0x4E2B},
                    // Keys the PC keyboard's plain read does not return.
                    Case{"F11", kNone, std::nullopt}, Case{"F12", kNone, std::nullopt},
                    Case{"Pause", kNone, std::nullopt}, Case{"ShiftLeft", kShift, std::nullopt},
                    Case{"NotAKey", kNone, std::nullopt}, Case{"", kNone, std::nullopt}));

// Without Ctrl, Pause types nothing in the table above, so the modifier alone makes the
// difference. Only the kind is checked, not the word.
TEST(WebKeys, CtrlPauseAndCtrlScrollLockAreCtrlBreak) {
  for (std::string_view code : {"Pause", "ScrollLock"}) {
    const std::optional<TypedKey> key = MapWebKey(code, kCtrl);
    ASSERT_TRUE(key.has_value()) << code;
    EXPECT_EQ(key->kind, TypedKey::Kind::kCtrlBreak) << code;
  }
}

}  // namespace
