// The terminal backend: the screen drawn in the terminal the program runs
// in (text mode as characters, mode 13h through libchafa as symbols or
// pixel graphics), the keys of that terminal into the BIOS buffer.
#pragma once

#include <memory>

#include "host/backend.h"
#include "host/options.h"

namespace host {

// Throws scaler::Error (ExitCode::kUsage) when there is no terminal to draw on.
std::unique_ptr<Backend> OpenTerminalBackend(const HostOptions& options);

}  // namespace host
