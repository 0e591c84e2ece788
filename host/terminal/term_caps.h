// What a terminal can show: pixel graphics (kitty's protocol or sixel) or
// only characters, and how many colours. Read from the environment first,
// as chafa's own tool does (TERM, TERM_PROGRAM, KITTY_WINDOW_ID, COLORTERM,
// VTE_VERSION, XTERM_VERSION, TMUX, ...); where that leaves sixel open, the terminal's
// answer to the primary device attributes query tells (a 4 among its
// parameters: sixel graphics). Where it names a terminal that may take
// kitty's graphics protocol, the terminal is asked (a=q) and kitty's is
// used only once it answered OK. Replies are read by their grammar: one
// with an empty, negative or absurd field says nothing.
#pragma once

#include <functional>
#include <string_view>

#include "host/terminal/layout.h"

namespace host {

enum class TermGraphics { kSymbols, kSixel, kKitty };
enum class TermColours { k16, k256, kTrue };

struct TermCaps {
  TermGraphics graphics = TermGraphics::kSymbols;
  TermColours colours = TermColours::k16;
  // The environment cannot rule sixel in or out: ask the terminal.
  bool ask_for_sixel = false;
  // The environment names a terminal that may take kitty's graphics: ask
  // the terminal whether it does (KittyQuery).
  bool ask_for_kitty = false;
};

// kitty's query whether it takes images (a 1x1 RGB image, a=q: checked,
// answered, never stored or shown), with the id its answer carries.
constexpr std::string_view kKittyQueryId = "i=31";
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
// The terminal answered kitty's query OK.
bool AnswerTakesKitty(std::string_view answer);

// An environment variable's value, nullptr or "" when unset.
using EnvLookup = std::function<const char*(const char*)>;

TermCaps CapsFromEnvironment(const EnvLookup& env);

// The answer to "CSI c" (ESC [ ? 6 2 ; 4 ; 2 2 c) names sixel (parameter 4).
bool AnswerHasSixel(std::string_view answer);
// The answer to "CSI c" has come (it is asked for last: every terminal
// answers it, and in order).
bool AnswerComplete(std::string_view answer);

// The largest image the terminal shows, from its answer to XTSMGRAPHICS
// ("CSI ? 2 ; 1 S", answered "CSI ? 2 ; 0 ; W ; H S"); 0x0 when it did not
// say.
PixelSize AnswerGraphicsLimit(std::string_view answer);

}  // namespace host
