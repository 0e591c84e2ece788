/*
 * Turns the script's text into a list of items and plays it into the emulated keyboard. Parse
 * builds the list; Start rewinds it, and Advance works through it until it meets a wait that is
 * not done. The cursor next_ marks the pending item, and MoveOn steps it while restarting the call
 * count and the start time, so that a wait is measured from the end of the item before it. Count
 * only adds to the tally: it takes a later Advance to end the wait.
 */
#include "host/key_script.h"

#include <charconv>

#include "host/option_table.h"
#include "platform/pc_keys.h"

namespace host {
namespace {

// The whole string must be digits: an empty one, a sign or anything trailing gives nullopt. Twelve
// digits fit a uint64_t with room to spare, so the conversion cannot overflow.
std::optional<uint64_t> Number(std::string_view digits) {
  uint64_t n = 0;
  if (digits.empty() || digits.size() > 12) return std::nullopt;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::string Lowered(std::string_view word) {
  std::string lowered(word);
  for (char& ch : lowered)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return lowered;
}

// True for the names that the ranges at the head of KeyNames already cover, so that they are not
// listed twice. Only the first digit after the f is looked at, which is what lets f10 through.
bool InARange(std::string_view name) {
  if (name.size() == 1)
    return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
  return name.size() <= 3 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9';
}

}  // namespace

std::string KeyScript::KeyNames() {
  std::string names = "a ... z, 0 ... 9, f1 ... f10";
  for (const platform::PcKey& key : platform::PcKeys())
    if (!InARange(key.name)) names += ", " + std::string(key.name);
  return names + ", ctrl-break";
}

KeyScript KeyScript::Parse(std::string_view text) {
  KeyScript script;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n') ++end;
    const std::string_view word = text.substr(i, end - i);
    const std::string lowered = Lowered(word);
    i = end;
    if (word[0] == '+') {
      std::string_view n = std::string_view(lowered).substr(1);
      // "+250ms" leaves "250ms" here and waits 250 ms. A bare "+ms" is too short to count as a
      // time, so Number refuses "ms" and the item is reported as a bad wait.
      const bool ms = n.size() > 2 && n.substr(n.size() - 2) == "ms";
      if (ms) n.remove_suffix(2);
      if (auto value = Number(n)) {
        script.items_.push_back({ms ? Item::Kind::kWaitMs : Item::Kind::kWaitCalls, *value});
        continue;
      }
      throw scaler::Error(ExitCode::kUsage, "bad wait " + Quoted(word) + " (use +N or +Nms)");
    }
    if (lowered == "ctrl-break") {
      script.items_.push_back({Item::Kind::kCtrlBreak, 0});
      continue;
    }
    const platform::PcKey* key = platform::FindPcKey(lowered);
    if (!key)
      throw scaler::Error(ExitCode::kUsage,
                          "unknown key " + Quoted(word) + " (see --help for the key names)");
    script.items_.push_back({Item::Kind::kKey, key->normal});
  }
  return script;
}

void KeyScript::MoveOn(uint64_t ticks) {
  ++next_;
  counted_ = 0;
  began_ticks_ = ticks;
}

void KeyScript::Start(platform::Keyboard& keyboard, uint64_t ticks, uint64_t ticks_per_ms) {
  next_ = 0;
  counted_ = 0;
  began_ticks_ = ticks;
  Advance(keyboard, ticks, ticks_per_ms);
}

void KeyScript::Advance(platform::Keyboard& keyboard, uint64_t ticks, uint64_t ticks_per_ms) {
  while (next_ < items_.size()) {
    const Item& item = items_[next_];
    switch (item.kind) {
      case Item::Kind::kKey:
        keyboard.Type(static_cast<uint16_t>(item.value));
        break;
      case Item::Kind::kCtrlBreak:
        keyboard.CtrlBreak();
        break;
      case Item::Kind::kWaitCalls:
        if (counted_ < item.value) return;
        break;
      case Item::Kind::kWaitMs:
        // With 10 ticks per ms, a +50ms wait begun at tick 1000 is done at tick 1500.
        if (ticks < began_ticks_ + item.value * ticks_per_ms) return;
        break;
    }
    // The next item begins at the time of this call, not when the wait was due, so a late call
    // also delays the waits after it.
    MoveOn(ticks);
  }
}

// Only steps past the wait; the keys behind it are typed by the next Advance.
bool KeyScript::EndPendingWait(uint64_t ticks) {
  if (used_up()) return false;
  const Item::Kind kind = items_[next_].kind;
  if (kind != Item::Kind::kWaitCalls && kind != Item::Kind::kWaitMs) return false;
  MoveOn(ticks);
  return true;
}

std::optional<uint64_t> KeyScript::PendingTimeWaitEnd(uint64_t ticks_per_ms) const {
  if (used_up() || items_[next_].kind != Item::Kind::kWaitMs) return std::nullopt;
  return began_ticks_ + items_[next_].value * ticks_per_ms;
}

void KeyScript::Count() {
  if (!used_up()) ++counted_;
}

}  // namespace host
