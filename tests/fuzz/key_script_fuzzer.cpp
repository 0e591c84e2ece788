// libFuzzer target for the scripted keyboard (--keys): any text is a parse
// or one clean error line, never a crash. A parse is checked by writing its
// items back as a script, which must parse to the same items, and by
// running it to its end on a keyboard, each wait ended early as a key read
// with an empty buffer ends it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/key_script.h"
#include "platform/keyboard.h"
#include "platform/pc_keys.h"
#include "tests/fuzz/seeds.h"

namespace {

using host::KeyScript;
using Kind = KeyScript::Item::Kind;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "key_script_fuzzer: %s\n", what);
  std::abort();
}

// The items as a script, in the names the parser takes.
std::string Written(const KeyScript& script) {
  std::string text;
  for (const KeyScript::Item& item : script.items()) {
    switch (item.kind) {
      case Kind::kKey: {
        const platform::PcKey* key =
            platform::FindPcKeyByScan(static_cast<uint8_t>(item.value >> 8));
        if (!key || key->normal != item.value) Fail("a key item that is no key's word");
        text += std::string(key->name);
        break;
      }
      case Kind::kCtrlBreak:
        text += "ctrl-break";
        break;
      case Kind::kWaitCalls:
        text += "+" + std::to_string(item.value);
        break;
      case Kind::kWaitMs:
        text += "+" + std::to_string(item.value) + "ms";
        break;
    }
    text += ' ';
  }
  return text;
}

bool SameItems(const KeyScript& a, const KeyScript& b) {
  if (a.items().size() != b.items().size()) return false;
  for (size_t i = 0; i < a.items().size(); ++i)
    if (a.items()[i].kind != b.items()[i].kind || a.items()[i].value != b.items()[i].value)
      return false;
  return true;
}

void RunToTheEnd(KeyScript script) {
  constexpr uint64_t kTicksPerMs = 1000;
  platform::Keyboard keyboard;
  uint64_t ticks = 0;
  script.Start(keyboard, ticks, kTicksPerMs);
  // Each step ends a wait, so the items run out in as many steps.
  for (size_t step = 0; !script.used_up(); ++step) {
    if (step > script.items().size()) Fail("the script does not come to its end");
    while (keyboard.KeyWaiting()) keyboard.TakeCharacter();
    keyboard.ClearBreak();
    script.Count();
    ticks += 7 * kTicksPerMs;
    script.Advance(keyboard, ticks, kTicksPerMs);
    if (!script.used_up() && script.EndPendingWait(ticks))
      script.Advance(keyboard, ticks, kTicksPerMs);
  }
}

fuzz::Seeds MakeSeeds() {
  return {
      {"keys", fuzz::ToBytes("enter esc space tab backspace a z 0 9 f1 f10 up down left right "
                             "home end pgup pgdn ins del")},
      {"waits", fuzz::ToBytes("enter +30 space +5ms esc +0 +0ms +999999999999ms")},
      {"ctrl-break", fuzz::ToBytes("ctrl-break\t+1\nctrl-break")},
      {"bad-wait", fuzz::ToBytes("enter +ms")},
      {"bad-key", fuzz::ToBytes("enter\r +3")},
      {"too-long-wait", fuzz::ToBytes("+1234567890123")},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakeSeedsIfAsked(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<KeyScript> script;
  try {
    script = KeyScript::Parse(text);
  } catch (const scaler::Error& e) {
    const std::string error = e.message();
    if (error.empty()) Fail("refused without a reason");
    if (error.find('\n') != std::string::npos) Fail("an error of more than one line");
    return 0;
  }
  const std::string written = Written(*script);
  std::optional<KeyScript> again;
  try {
    again = KeyScript::Parse(written);
  } catch (const scaler::Error&) {
  }
  if (!again || !SameItems(*script, *again)) {
    std::fprintf(stderr, "key_script_fuzzer: written back as '%s'\n", written.c_str());
    Fail("the script written back does not parse to the same items");
  }
  RunToTheEnd(*script);
  return 0;
}
