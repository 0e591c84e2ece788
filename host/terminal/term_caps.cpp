#include "host/terminal/term_caps.h"

#include <string>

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

}  // namespace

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
  const size_t start = answer.find("\x1b[?");
  if (start == std::string_view::npos) return false;
  const size_t end = answer.find('c', start);
  if (end == std::string_view::npos) return false;
  std::string_view params = answer.substr(start + 3, end - start - 3);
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
