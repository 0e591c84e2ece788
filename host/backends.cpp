#include "host/backends.h"

#include "host/headless/headless_backend.h"
#ifdef SCALER_HAVE_WINDOW
#include "host/window/window_loader.h"
#endif
#ifdef SCALER_HAVE_TERMINAL
#include "host/terminal/terminal_backend.h"
#endif
#ifdef SCALER_HAVE_WEB
#include "host/web/web_backend.h"
#endif

namespace host {
namespace {

[[maybe_unused]] bool Always(const HostOptions&) {
  return true;
}
bool WithScript(const HostOptions& options) {
  return options.keys.has_value();
}
#ifdef SCALER_HAVE_TERMINAL
bool InATerminal(const HostOptions&) {
  return StandardStreamsAreTerminals();
}
#endif

// In the order the default tries them: a window where a display can be
// opened, headless when a script types, and so on.
constexpr BackendRow kBackends[] = {
#ifdef SCALER_HAVE_WEB
    {"web", "the page's canvas; the page's keyboard types into it", true, Always, OpenWebBackend},
#endif
#ifdef SCALER_HAVE_WINDOW
    {"window", "an SDL2 window; the keyboard types into it", true, Always, LoadWindowBackend},
#endif
    {"headless", "no screen; the scripted keyboard and a virtual clock", false, WithScript,
     OpenHeadlessBackend},
#ifdef SCALER_HAVE_TERMINAL
    {"terminal", "the terminal itself: text, and pictures through libchafa", true, InATerminal,
     OpenTerminalBackend},
#endif
};

}  // namespace

std::span<const BackendRow> BackendTable() {
  return kBackends;
}

const BackendRow* FindBackend(std::string_view name) {
  for (const BackendRow& row : kBackends)
    if (name == row.name) return &row;
  return nullptr;
}

std::string BackendNames() {
  std::string names;
  const size_t n = std::size(kBackends);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) names += i + 1 == n ? " or " : ", ";
    names += kBackends[i].name;
  }
  return names;
}

}  // namespace host
