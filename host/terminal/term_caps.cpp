#include "host/terminal/term_caps.h"

#include <algorithm>
#include <string>
#include <vector>

namespace host {
namespace {

bool Has(const char* value) {
  return value && *value;
}

bool Is(const char* value, std::string_view what) {
  return value && std::string_view(value) == what;
}

bool StartsWith(const char* value, std::string_view what) {
  return value && std::string_view(value).starts_with(what);
}

bool Contains(const char* value, std::string_view what) {
  return value && std::string_view(value).find(what) != std::string_view::npos;
}

// A terminal's reply "CSI ? fields final", read by the grammar of a
// control sequence: parameter bytes, intermediate bytes, a final byte.
struct Reply {
  char final = 0;
  // Its fields, when each is a number of 1 to 5 digits up to 65535; empty
  // for a reply with an empty, negative or absurd field, or malformed.
  std::vector<int> fields;
};

// The next whole reply from `at` on in `answer`; false when none is left.
bool NextReply(std::string_view answer, size_t& at, Reply& reply) {
  for (at = answer.find("\x1b[?", at); at != std::string_view::npos;
       at = answer.find("\x1b[?", at + 1)) {
    size_t i = at + 3;
    while (i < answer.size() && answer[i] >= 0x30 && answer[i] <= 0x3F) ++i;
    const std::string_view params = answer.substr(at + 3, i - at - 3);
    const size_t plain = i;
    while (i < answer.size() && answer[i] >= 0x20 && answer[i] <= 0x3F) ++i;
    if (i >= answer.size() || answer[i] < 0x40 || answer[i] > 0x7E) continue;
    reply.final = answer[i];
    reply.fields.clear();
    at = i + 1;
    if (i != plain) return true;  // intermediate bytes: no reply of ours
    for (size_t from = 0;;) {
      const size_t semicolon = std::min(params.find(';', from), params.size());
      const std::string_view field = params.substr(from, semicolon - from);
      int value = field.empty() || field.size() > 5 ? -1 : 0;
      for (const char c : field)
        if (value >= 0) value = c >= '0' && c <= '9' ? value * 10 + (c - '0') : -1;
      if (value < 0 || value > 65535) {
        reply.fields.clear();
        break;
      }
      reply.fields.push_back(value);
      if (semicolon == params.size()) break;
      from = semicolon + 1;
    }
    return true;
  }
  return false;
}

// The fields of the first reply ending in `final`; empty when it is not
// there or not valid.
std::vector<int> FirstReply(std::string_view answer, char final, bool& found) {
  Reply reply;
  found = false;
  for (size_t at = 0; NextReply(answer, at, reply);) {
    if (reply.final != final) continue;
    found = true;
    return reply.fields;
  }
  return {};
}

}  // namespace

bool AnswerComplete(std::string_view answer) {
  bool found = false;
  FirstReply(answer, 'c', found);
  return found;
}

PixelSize AnswerGraphicsLimit(std::string_view answer) {
  bool found = false;
  const std::vector<int> f = FirstReply(answer, 'S', found);
  // Item 2 (sixel geometry), status 0 (success).
  if (f.size() != 4 || f[0] != 2 || f[1] != 0 || f[2] <= 0 || f[3] <= 0) return {};
  return {f[2], f[3]};
}

bool AnswerTakesKitty(std::string_view answer) {
  // ESC _ G keys ; message ESC \, the keys comma-separated.
  for (size_t at = answer.find("\x1b_G"); at != std::string_view::npos;
       at = answer.find("\x1b_G", at + 1)) {
    const size_t end = answer.find("\x1b\\", at);
    if (end == std::string_view::npos) return false;
    const std::string_view body = answer.substr(at + 3, end - at - 3);
    const size_t semicolon = body.find(';');
    if (semicolon == std::string_view::npos) continue;
    const std::string_view keys = body.substr(0, semicolon);
    bool ours = false;
    for (size_t from = 0; from <= keys.size();) {
      const size_t comma = std::min(keys.find(',', from), keys.size());
      if (keys.substr(from, comma - from) == kKittyQueryId) ours = true;
      from = comma + 1;
    }
    if (ours) return body.substr(semicolon + 1) == "OK";
  }
  return false;
}

TermCaps CapsFromEnvironment(const EnvLookup& env) {
  const char* term = env("TERM");
  const char* program = env("TERM_PROGRAM");
  const char* colorterm = env("COLORTERM");
  TermCaps caps;

  // xterm (which passes no COLORTERM on) and VTE take 24-bit colour.
  if (Is(colorterm, "truecolor") || Is(colorterm, "24bit") || Contains(term, "direct") ||
      Has(env("XTERM_VERSION")) || Has(env("VTE_VERSION")))
    caps.colours = TermColours::kTrue;
  else if (Contains(term, "256color"))
    caps.colours = TermColours::k256;

  // A multiplexer between us and the terminal passes no pixel graphics.
  const bool multiplexed =
      Has(env("TMUX")) || Has(env("STY")) || StartsWith(term, "screen") || StartsWith(term, "tmux");
  if (multiplexed) return caps;
  if (Is(term, "linux") || Is(term, "dumb") || Is(term, "vt100")) return caps;

  // Terminals that may take kitty's graphics are asked whether they do
  // (another terminal may have set TERM so, or the variables passed on):
  // kitty's, else sixel where the device attributes name it, else symbols.
  const bool kitty = Has(env("KITTY_WINDOW_ID")) || Is(term, "xterm-kitty") ||
                     Is(term, "xterm-ghostty") || Is(program, "ghostty") || Is(program, "WezTerm");
  const bool sixel = StartsWith(term, "foot") || StartsWith(term, "mlterm") ||
                     StartsWith(term, "contour") || StartsWith(term, "yaft") ||
                     Is(program, "iTerm.app") || Has(env("KONSOLE_VERSION"));
  if (kitty || sixel) {
    if (sixel) caps.graphics = TermGraphics::kSixel;
    caps.ask_for_kitty = kitty;
    caps.ask_for_sixel = kitty;
    caps.colours = TermColours::kTrue;
    return caps;
  }
  // VTE (GNOME Terminal and the like) answers with sixel only where it was
  // built with it; xterm only as a VT340. Both say so when asked.
  caps.ask_for_sixel = StartsWith(term, "xterm") || Has(env("VTE_VERSION")) ||
                       StartsWith(term, "vt3") || StartsWith(term, "rxvt");
  return caps;
}

bool AnswerHasSixel(std::string_view answer) {
  bool found = false;
  const std::vector<int> f = FirstReply(answer, 'c', found);
  // The first field is the terminal class; the rest are features.
  return f.size() > 1 && std::find(f.begin() + 1, f.end(), 4) != f.end();
}

}  // namespace host
