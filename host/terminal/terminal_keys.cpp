#include "host/terminal/terminal_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace host {
namespace {

struct Typed {
  std::string_view code;
  bool shift;
};

// A printable ASCII character as the US layout types it.
std::optional<Typed> FromAscii(char c) {
  static constexpr std::string_view kLetters[] = {
      "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI",
      "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR",
      "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
  static constexpr std::string_view kDigits[] = {"Digit0", "Digit1", "Digit2", "Digit3", "Digit4",
                                                 "Digit5", "Digit6", "Digit7", "Digit8", "Digit9"};
  struct Symbol {
    char c;
    std::string_view code;
    bool shift;
  };
  static constexpr Symbol kSymbols[] = {
      {' ', "Space", false},      {'-', "Minus", false},        {'_', "Minus", true},
      {'=', "Equal", false},      {'+', "Equal", true},         {'[', "BracketLeft", false},
      {'{', "BracketLeft", true}, {']', "BracketRight", false}, {'}', "BracketRight", true},
      {'\\', "Backslash", false}, {'|', "Backslash", true},     {';', "Semicolon", false},
      {':', "Semicolon", true},   {'\'', "Quote", false},       {'"', "Quote", true},
      {'`', "Backquote", false},  {'~', "Backquote", true},     {',', "Comma", false},
      {'<', "Comma", true},       {'.', "Period", false},       {'>', "Period", true},
      {'/', "Slash", false},      {'?', "Slash", true},         {'!', "Digit1", true},
      {'@', "Digit2", true},      {'#', "Digit3", true},        {'$', "Digit4", true},
      {'%', "Digit5", true},      {'^', "Digit6", true},        {'&', "Digit7", true},
      {'*', "Digit8", true},      {'(', "Digit9", true},        {')', "Digit0", true},
  };
  if (c >= 'a' && c <= 'z') return Typed{kLetters[c - 'a'], false};
  if (c >= 'A' && c <= 'Z') return Typed{kLetters[c - 'A'], true};
  if (c >= '0' && c <= '9') return Typed{kDigits[c - '0'], false};
  for (const Symbol& s : kSymbols)
    if (s.c == c) return Typed{s.code, s.shift};
  return std::nullopt;
}

TermKey Key(std::string_view code, HostModifiers mods = {}) {
  return {TermKey::Kind::kKey, code, mods};
}

HostModifiers Ctrl(bool shift = false) {
  HostModifiers mods;
  mods.ctrl = true;
  mods.shift = shift;
  return mods;
}

// One byte that is not the start of a sequence; nothing for those that
// stand for no key (other C0 codes, UTF-8 text beyond ASCII).
std::optional<TermKey> FromByte(uint8_t b) {
  switch (b) {
    case 0x03:
      return TermKey{TermKey::Kind::kCtrlBreak, {}, {}};
    case 0x00:
      return Key("Digit2", Ctrl());  // Ctrl-@, Ctrl-Space
    case 0x08:
    case 0x7F:
      return Key("Backspace");
    case 0x09:
      return Key("Tab");
    case 0x0D:
    // LF: an Enter typed ahead, before raw mode, that the line discipline
    // turned into a line end.
    case 0x0A:
      return Key("Enter");
    case 0x1B:
      return Key("Escape");
    case 0x1C:
      return Key("Backslash", Ctrl());
    case 0x1D:
      return Key("BracketRight", Ctrl());
    case 0x1E:
      return Key("Digit6", Ctrl(true));
    case 0x1F:
      return Key("Minus", Ctrl(true));
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    const char letter = static_cast<char>('a' + b - 1);
    return Key(FromAscii(letter)->code, Ctrl());
  }
  if (b >= 0x20 && b < 0x7F) {
    const Typed typed = *FromAscii(static_cast<char>(b));
    HostModifiers mods;
    mods.shift = typed.shift;
    return Key(typed.code, mods);
  }
  return std::nullopt;
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
HostModifiers FromParameter(int m) {
  HostModifiers mods;
  if (m < 2) return mods;
  const int bits = m - 1;
  mods.shift = bits & 1;
  mods.alt = (bits & 2) || (bits & 8);
  mods.ctrl = bits & 4;
  return mods;
}

// The key of "CSI n ~".
std::string_view TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return "Home";
    case 2:
      return "Insert";
    case 3:
      return "Delete";
    case 4:
    case 8:
      return "End";
    case 5:
      return "PageUp";
    case 6:
      return "PageDown";
    case 11:
      return "F1";
    case 12:
      return "F2";
    case 13:
      return "F3";
    case 14:
      return "F4";
    case 15:
      return "F5";
    case 17:
      return "F6";
    case 18:
      return "F7";
    case 19:
      return "F8";
    case 20:
      return "F9";
    case 21:
      return "F10";
    case 23:
      return "F11";
    case 24:
      return "F12";
    default:
      return {};
  }
}

// The key of a final letter of CSI or SS3.
std::string_view LetterKey(char final) {
  switch (final) {
    case 'A':
      return "ArrowUp";
    case 'B':
      return "ArrowDown";
    case 'C':
      return "ArrowRight";
    case 'D':
      return "ArrowLeft";
    case 'H':
      return "Home";
    case 'F':
      return "End";
    case 'P':
      return "F1";
    case 'Q':
      return "F2";
    case 'R':
      return "F3";
    case 'S':
      return "F4";
    case 'M':
      return "NumpadEnter";  // SS3 M, the keypad in application mode
    default:
      return {};
  }
}

// Up to two numeric parameters of a sequence ("1;5"); -1 where absent.
std::array<int, 2> Parameters(std::string_view params) {
  std::array<int, 2> values{-1, -1};
  size_t field = 0;
  for (char c : params) {
    if (c == ';' || c == ':') {
      if (++field >= values.size()) break;
      continue;
    }
    if (c < '0' || c > '9') continue;
    int& v = values[field];
    v = (v < 0 ? 0 : v) * 10 + (c - '0');
    if (v > 9999) v = 9999;
  }
  return values;
}

// The bytes of the UTF-8 character at the start of `s`: its length when
// its continuation bytes are there and valid (no overlong form, surrogate
// or code point beyond U+10FFFF); 1 for a byte that begins no character,
// or one whose sequence is broken off, so that it is dropped alone and the
// bytes after it are read as themselves; 0 while the rest may still come.
size_t Utf8Length(std::string_view s, bool final) {
  const auto lead = static_cast<uint8_t>(s[0]);
  size_t n = 0;
  uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  for (size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return final ? 1 : 0;
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 1;
  }
  return n;
}

// A CSI's parameter bytes: the first may mark it private (? < = >), as
// terminals' replies are and no key's sequence is.
bool Private(std::string_view params) {
  return !params.empty() &&
         (params[0] == '?' || params[0] == '<' || params[0] == '>' || params[0] == '=');
}

// The end of the string whose ESC and introducer start `s`: ST, BEL after
// OSC, CAN and SUB end it and belong to it; any other ESC ends it and begins
// a sequence of its own, as when a long string is dropped (SkipBytes). npos
// while it is unfinished.
size_t StringEnd(std::string_view s, bool osc) {
  for (size_t i = 2; i < s.size(); ++i) {
    const auto c = static_cast<uint8_t>(s[i]);
    if (c == 0x18 || c == 0x1A || (osc && c == 0x07)) return i + 1;
    if (c == 0x1B) {
      if (i + 1 == s.size()) return std::string_view::npos;
      return s[i + 1] == '\\' ? i + 2 : i;
    }
  }
  return std::string_view::npos;
}

// The end of the CSI or SS3 sequence that starts `s` if it is longer than
// kMaxSequenceBytes: such a sequence types nothing, whether it came in one
// read or was dropped while it came, and it ends where a dropped one ends
// (SkipBytes): CSI after its final byte, or before the byte that breaks it
// off; SS3 after the byte that follows its digits. npos for a sequence
// within the bound, or one that has not ended.
size_t OverlongEnd(std::string_view s) {
  size_t i = 2;
  if (s[1] == 'O') {
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i <= kMaxSequenceBytes || i == s.size()) return std::string_view::npos;
    return i + 1;
  }
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) ++i;
  if (i <= kMaxSequenceBytes || i == s.size()) return std::string_view::npos;
  return s[i] >= 0x40 && s[i] <= 0x7E ? i + 1 : i;
}

// Decodes the sequence at the start of `s` into `keys`: the bytes used, or
// 0 when it is unfinished and more may come (never when `final`).
size_t DecodeOne(std::string_view s, bool final, std::vector<TermKey>& keys, int& replies) {
  const auto b = static_cast<uint8_t>(s[0]);
  if (b >= 0x80) return Utf8Length(s, final);  // text beyond ASCII types no key
  if (b != 0x1B) {
    if (auto key = FromByte(b)) keys.push_back(*key);
    return 1;
  }
  // ESC: a sequence, Alt with a key, or Esc itself.
  if (s.size() < 2) {
    if (!final) return 0;
    keys.push_back(Key("Escape"));
    return 1;
  }
  const char intro = s[1];
  // Strings a terminal may send back (kitty's image replies, answers in
  // DCS or OSC): swallowed up to their end. Left unterminated until the
  // timeout, it was Alt with a key after all.
  if (intro == '_' || intro == 'P' || intro == ']') {
    if (const size_t end = StringEnd(s, intro == ']'); end != std::string_view::npos) return end;
    if (!final) return 0;
  }
  if (intro == '[' || intro == 'O') {
    if (const size_t end = OverlongEnd(s); end != std::string_view::npos) return end;
  }
  if (intro == '[') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (s.size() >= 3 && s[2] == '[') {
      if (s.size() < 4) {
        if (!final) return 0;
      } else {
        static constexpr std::string_view kConsoleF[] = {"F1", "F2", "F3", "F4", "F5"};
        if (s[3] >= 'A' && s[3] <= 'E') keys.push_back(Key(kConsoleF[s[3] - 'A']));
        return 4;
      }
    }
    // CSI: parameter bytes, intermediate bytes, a final byte. Parameter
    // bytes after an intermediate one ("ESC [ ? 2 ; - 5 S") make it
    // malformed: it is read to its final byte and dropped whole.
    size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    const std::string_view params = s.substr(2, i - 2);
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    bool malformed = false;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F) {
      malformed = true;
      ++i;
    }
    if (i >= s.size()) {
      if (!final) return 0;
      // Cut off at the timeout: a reply's (malformed, or private) is
      // dropped; anything else was Esc and keys typed after all.
      if (malformed || Private(params)) return i;
      keys.push_back(Key("Escape"));
      return 1;
    }
    const char last = s[i];
    if (last < 0x40 || last > 0x7E) {  // broken off: ESC stands alone
      if (malformed || Private(params)) return i;
      keys.push_back(Key("Escape"));
      return 1;
    }
    const size_t used = i + 1;
    // Answers to queries (CSI ? ... c), other private sequences, and
    // malformed ones type nothing.
    if (malformed || Private(params)) return used;
    const auto [p1, p2] = Parameters(params);
    if (last == 'n') {
      if (params == "0") ++replies;  // the answer to a status request
    } else if (last == '~') {
      const std::string_view code = TildeKey(p1);
      if (!code.empty()) keys.push_back(Key(code, FromParameter(p2)));
    } else if (last == 'Z') {
      HostModifiers mods;
      mods.shift = true;
      keys.push_back(Key("Tab", mods));
    } else if (const std::string_view code = LetterKey(last); !code.empty() && last != 'M') {
      keys.push_back(Key(code, FromParameter(p2)));
    }
    return used;
  }
  if (intro == 'O') {
    // SS3: an optional modifier digit, then the key's letter.
    size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i >= s.size()) {
      if (!final) return 0;
      HostModifiers alt;
      alt.alt = true;
      alt.shift = true;
      keys.push_back(Key("KeyO", alt));  // Alt+Shift+O after all
      return 2;
    }
    const std::string_view digits = s.substr(2, i - 2);
    const std::string_view code = LetterKey(s[i]);
    if (!code.empty()) keys.push_back(Key(code, FromParameter(Parameters(digits)[0])));
    return i + 1;
  }
  if (static_cast<uint8_t>(intro) == 0x1B) {
    keys.push_back(Key("Escape"));
    return 1;
  }
  // ESC and a key: that key with Alt, as terminals send Meta.
  if (static_cast<uint8_t>(intro) >= 0x80) {
    keys.push_back(Key("Escape"));
    return 1;
  }
  if (auto key = FromByte(static_cast<uint8_t>(intro)); key && key->kind == TermKey::Kind::kKey) {
    key->mods.alt = true;
    keys.push_back(*key);
    return 2;
  }
  keys.push_back(Key("Escape"));
  return 1;
}

}  // namespace

void TermKeyDecoder::Decode(bool final, std::vector<TermKey>& keys) {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const size_t used = DecodeOne(rest, final, keys, status_replies_);
    if (used == 0) break;
    rest.remove_prefix(used);
  }
  pending_.erase(0, pending_.size() - rest.size());
}

void TermKeyDecoder::Feed(std::string_view bytes, std::vector<TermKey>& keys) {
  // In parts, so that what is kept never grows past twice the bound.
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kMaxSequenceBytes);
    FeedPart(bytes.substr(0, n), keys);
    bytes.remove_prefix(n);
  }
}

void TermKeyDecoder::FeedPart(std::string_view bytes, std::vector<TermKey>& keys) {
  bytes = SkipBytes(bytes);
  pending_.append(bytes);
  Decode(false, keys);
  if (pending_.size() <= kMaxSequenceBytes) return;
  // Only a sequence that has not ended yet is kept: always ESC and its
  // introducer. Dropped, and what is left of it skipped as it comes.
  const char intro = pending_.size() > 1 ? pending_[1] : '\0';
  const std::string rest = pending_.substr(2);
  pending_.clear();
  if (intro == 'P' || intro == ']' || intro == '_') {
    skip_ = Skip::kString;
    skip_osc_ = intro == ']';
  } else {
    skip_ = intro == 'O' ? Skip::kSs3Digits : Skip::kCsiParameters;
  }
  // The dropped bytes may end in an ESC that begins the terminator.
  const std::string_view left = SkipBytes(rest);
  pending_.append(left);
  Decode(false, keys);
}

// Passes over the bytes of a dropped sequence; the bytes after its end.
std::string_view TermKeyDecoder::SkipBytes(std::string_view bytes) {
  size_t i = 0;
  for (; i < bytes.size() && skip_ != Skip::kNone; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    switch (skip_) {
      case Skip::kString:
        if (b == 0x1B)
          skip_ = Skip::kStringEsc;
        else if (b == 0x18 || b == 0x1A || (skip_osc_ && b == 0x07))
          skip_ = Skip::kNone;
        break;
      case Skip::kStringEsc:
        // ST ends the string; ESC and anything else ends it and begins
        // a sequence of its own.
        skip_ = Skip::kNone;
        if (b != '\\') {
          pending_ += '\x1b';
          return bytes.substr(i);
        }
        break;
      // A sequence ends as DecodeOne ends it: CSI's parameter bytes, its
      // intermediate bytes, then a final byte, or a byte that breaks it off
      // and is input again; SS3's digits, then one byte.
      case Skip::kCsiParameters:
        if (b >= 0x30 && b <= 0x3F) break;
        if (b >= 0x20 && b <= 0x2F) {
          skip_ = Skip::kCsiIntermediates;
          break;
        }
        [[fallthrough]];
      case Skip::kCsiIntermediates:
        if (b >= 0x20 && b <= 0x3F) break;  // malformed, read to its end
        skip_ = Skip::kNone;
        if (b < 0x40 || b > 0x7E) return bytes.substr(i);
        break;
      case Skip::kSs3Digits:
        if (b < '0' || b > '9') skip_ = Skip::kNone;
        break;
      case Skip::kNone:
        break;
    }
  }
  return bytes.substr(i);
}

bool TermKeyDecoder::MayBeReply() const {
  if (pending_.empty() || pending_[0] != '\x1b') return false;
  return pending_.size() == 1 || pending_[1] == '[' || pending_[1] == 'P' || pending_[1] == ']' ||
         pending_[1] == '_';
}

bool TermKeyDecoder::ReplyGoesOnWith(char next) const {
  if (pending_.size() != 1) return MayBeReply();
  return next == '[' || next == 'P' || next == ']' || next == '_';
}

void TermKeyDecoder::Flush(std::vector<TermKey>& keys) {
  Decode(true, keys);
}

}  // namespace host
