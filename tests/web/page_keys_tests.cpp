// The page's keys (KeyboardEvent.code) through the host's key table, as the
// PC keyboard types them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/keys/host_keys.h"

namespace {

using host::HostAction;
using host::HostKey;
using host::HostModifiers;
using host::MapKeyCode;

constexpr HostModifiers kNone{};
constexpr HostModifiers kShift{.shift = true};
constexpr HostModifiers kCtrl{.ctrl = true};
constexpr HostModifiers kAlt{.alt = true};
constexpr HostModifiers kCaps{.caps_lock = true};
constexpr HostModifiers kNum{.num_lock = true};

struct Case {
  std::string_view code;
  HostModifiers mods;
  std::optional<uint16_t> word;  // nothing: the PC stores nothing
};

class PageKeyTest : public testing::TestWithParam<Case> {};

TEST_P(PageKeyTest, TypesTheBiosWord) {
  const Case& c = GetParam();
  const HostKey key = MapKeyCode(c.code, c.mods);
  ASSERT_EQ(key.action == HostAction::kType, c.word.has_value()) << c.code;
  if (c.word) EXPECT_EQ(key.word, *c.word) << c.code;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeyTest,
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
                    Case{"Enter", kAlt, std::nullopt}, Case{"Pause", kNone, std::nullopt},
                    Case{"ShiftLeft", kShift, std::nullopt}, Case{"NotAKey", kNone, std::nullopt},
                    Case{"", kNone, std::nullopt}));

TEST(PageKeys, CtrlPauseAndCtrlScrollLockAreCtrlBreak) {
  for (std::string_view code : {"Pause", "ScrollLock"})
    EXPECT_EQ(MapKeyCode(code, kCtrl).action, HostAction::kCtrlBreak) << code;
}

// The page takes F11 itself; Alt+Enter comes to the backend as full screen.
TEST(PageKeys, FullScreenKeysStayWithTheHost) {
  EXPECT_EQ(MapKeyCode("F11", kNone).action, HostAction::kToggleFullscreen);
  EXPECT_EQ(MapKeyCode("Enter", kAlt).action, HostAction::kToggleFullscreen);
}

}  // namespace
