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

// The parameters of the first "CSI ? params final" in `answer`.
bool FindAnswer(std::string_view answer, char final, std::string_view& params) {
  for (size_t at = answer.find("\x1b[?"); at != std::string_view::npos;
       at = answer.find("\x1b[?", at + 1)) {
    size_t end = at + 3;
    while (end < answer.size() &&
           ((answer[end] >= '0' && answer[end] <= '9') || answer[end] == ';'))
      ++end;
    if (end < answer.size() && answer[end] == final) {
      params = answer.substr(at + 3, end - at - 3);
      return true;
    }
  }
  return false;
}

// The numeric fields of "1;22;333" (at most 4, each at most 65535).
std::vector<int> Fields(std::string_view params) {
  std::vector<int> fields{0};
  for (const char c : params) {
    if (c == ';') {
      if (fields.size() == 4) break;
      fields.push_back(0);
    } else {
      fields.back() = std::min(fields.back() * 10 + (c - '0'), 65535);
    }
  }
  return fields;
}

}  // namespace

bool AnswerComplete(std::string_view answer) {
  std::string_view params;
  return FindAnswer(answer, 'c', params);
}

PixelSize AnswerGraphicsLimit(std::string_view answer) {
  std::string_view params;
  if (!FindAnswer(answer, 'S', params)) return {};
  const std::vector<int> f = Fields(params);
  // Item 2 (sixel geometry), status 0 (success).
  if (f.size() != 4 || f[0] != 2 || f[1] != 0 || f[2] <= 0 || f[3] <= 0) return {};
  return {f[2], f[3]};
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

  const bool kitty = Has(env("KITTY_WINDOW_ID")) || Is(term, "xterm-kitty") ||
                     Is(term, "xterm-ghostty") || Is(program, "ghostty") || Is(program, "WezTerm");
  const bool sixel = StartsWith(term, "foot") || StartsWith(term, "mlterm") ||
                     StartsWith(term, "contour") || StartsWith(term, "yaft") ||
                     Is(program, "iTerm.app") || Has(env("KONSOLE_VERSION"));
  if (kitty || sixel) {
    caps.graphics = kitty ? TermGraphics::kKitty : TermGraphics::kSixel;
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
  std::string_view params;
  if (!FindAnswer(answer, 'c', params)) return false;
  // The first parameter is the terminal class; the rest are features.
  size_t at = params.find(';');
  while (at != std::string_view::npos) {
    params.remove_prefix(at + 1);
    at = params.find(';');
    if (params.substr(0, at) == "4") return true;
  }
  return false;
}

}  // namespace host
