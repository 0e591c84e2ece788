// The window backend (SDL2): the screen in a real window, the user's
// keyboard into the BIOS buffer.
#pragma once

#include <memory>
#include <string>

#include "platform/host/backend.h"
#include "platform/host/options.h"

namespace platform::host {

// A window, or nothing with `why_not` saying why none could be opened.
std::unique_ptr<Backend> OpenWindowBackend(const HostOptions& options, std::string& why_not);

}  // namespace platform::host
