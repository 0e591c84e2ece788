#include "host/backends.h"

#include <string>
#include <vector>

#include "host/headless/headless_backend.h"
#include "host/output/escape.h"
#include "scaler/features.h"
#if SCALER_HAVE(WINDOW) || SCALER_HAVE(TERMINAL)
#include "host/backend_module.h"
#endif
#if SCALER_HAVE(WINDOW)
#include <cstdlib>

#include "host/window/window_settings.h"
#endif
#if SCALER_HAVE(TERMINAL)
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "host/terminal/terminal_settings.h"
#endif
#if SCALER_HAVE(WEB)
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

// The window and the terminal are modules of their own (backend_module.h).
#if SCALER_HAVE(WINDOW)
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}
// Without a display named there is no window: said without loading SDL.
std::optional<scaler::Error> NoDisplay() {
  if (Set("SDL_VIDEODRIVER") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return std::nullopt;
  return scaler::Error(ExitCode::kUsage, "DISPLAY is not set");
}
std::unique_ptr<Backend> OpenWindow(const HostOptions& options) {
  return OpenModuleBackend("window", options);
}
#endif
#if SCALER_HAVE(TERMINAL)
// Standard input and output are both terminals. Asked with --which-video,
// whose answer is read through a pipe (`$(stretch1 --which-video)`),
// standard error stands for standard output, as it does for tput.
bool InATerminal(const HostOptions& options) {
  if (!isatty(STDIN_FILENO)) return false;
  return isatty(STDOUT_FILENO) || (options.which_video && isatty(STDERR_FILENO));
}
// TERM names a terminal that takes escape sequences: unset or "dumb" (an
// editor's shell buffer, a plain serial line) it is no terminal to draw on.
// Standard input or output not a terminal: opening it says which.
std::optional<scaler::Error> NoTerminalToDrawOn() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return std::nullopt;
  const char* term = std::getenv("TERM");
  if (!term || !*term) return scaler::Error(ExitCode::kUsage, "TERM is not set");
  if (std::string_view(term) == "dumb")
    return scaler::Error(ExitCode::kUsage, "TERM is dumb: the terminal takes no escape sequences");
  return std::nullopt;
}
std::unique_ptr<Backend> OpenTerminal(const HostOptions& options) {
  return OpenModuleBackend("terminal", options);
}
#endif

// In the order the default tries them: a window where a display can be
// opened, headless when a script types, and so on.
constexpr BackendRow kBackends[] = {
#if SCALER_HAVE(WEB)
    {"web", "the page's canvas; the page's keyboard types into it",
     "the page's keyboard, and the touch keys below the screen", nullptr, Always, nullptr,
     OpenWebBackend},
#endif
#if SCALER_HAVE(WINDOW)
    {"window", "an SDL2 window; the keyboard types into it",
     "the PC keyboard by key position; F11 or Alt+Enter: full screen; F12: "
     "screenshot-NNNN.png in the working folder; Ctrl+Pause: Ctrl-Break; closing the window "
     "ends the program",
     WindowOptions, Always, NoDisplay, OpenWindow},
#endif
    {"headless", "no screen; the scripted keyboard and a virtual clock", "the keys of --keys alone",
     nullptr, WithScript, nullptr, OpenHeadlessBackend},
#if SCALER_HAVE(TERMINAL)
    {"terminal", "the terminal itself: text, and pictures through libchafa",
     "the terminal's keys; Ctrl-C: Ctrl-Break", TerminalOptions, InATerminal, NoTerminalToDrawOn,
     OpenTerminal},
#endif
};

}  // namespace

std::span<const BackendRow> BackendTable() {
  return kBackends;
}

const BackendRow* FirstChoice(const HostOptions& options) {
  if (!options.video.empty()) return FindBackend(options.video);
  for (const BackendRow& row : kBackends)
    if (row.chosen_by_default(options) && (!row.absent || !row.absent())) return &row;
  return nullptr;
}

const BackendRow* FindBackend(std::string_view name) {
  for (const BackendRow& row : kBackends)
    if (name == row.name) return &row;
  return nullptr;
}

std::string BackendNames() {
  std::vector<std::string> names;
  for (const BackendRow& row : kBackends) names.emplace_back(row.name);
  return Joined(names, " or ");
}

}  // namespace host
