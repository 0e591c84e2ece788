// The window backend (SDL2): the screen in a real window, the user's
// keyboard typed by key position.
#pragma once

#include <memory>
#include <string>

#include "host/backend.h"
#include "host/options.h"

namespace host {

// A window; throws scaler::Error (ExitCode::kUsage) saying why none could
// be opened.
std::unique_ptr<Backend> OpenWindowBackend(const HostOptions& options);

}  // namespace host
