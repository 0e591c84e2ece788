// The backend table: every backend this build has, one row each. The
// options (--video NAME and each backend's own), the --help text and the
// launcher all read it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/backend.h"
#include "host/exit_codes.h"
#include "host/options.h"

namespace host {

struct BackendRow {
  const char* name;     // --video NAME
  const char* summary;  // one line for --help
  const char* keys;     // what the keyboard does in it, for --help (wrapped there)
  // Its own options and the settings they set (SettingsOf), or null. The
  // row is the program's, so a backend built as a module declares them
  // without being loaded.
  const BackendOptions& (*options)();
  // Whether it may be chosen when --video is not given. Rows are tried in
  // table order; the first that opens is the one.
  bool (*chosen_by_default)(const HostOptions& options);
  // Why it is not there to be opened, found without opening it (no display
  // named), or nothing when it may be; null when it always is. --which-video
  // answers with the first row the default may choose that is there.
  std::optional<scaler::Error> (*absent)();
  // Opens it; throws scaler::Error (ExitCode::kUsage) when it cannot.
  std::unique_ptr<Backend> (*open)(const HostOptions& options);
};

std::span<const BackendRow> BackendTable();
// The row --video names, or the first that the default rule would try
// that is there (`present`); null when there is none.
const BackendRow* FirstChoice(const HostOptions& options);
const BackendRow* FindBackend(std::string_view name);
// "window, headless or terminal": the names, for messages.
std::string BackendNames();

}  // namespace host
