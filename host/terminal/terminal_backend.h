// The terminal backend: the screen drawn in the terminal the program runs
// in (text mode as characters, mode 13h through libchafa as symbols or
// pixel graphics), the keys of that terminal into the BIOS buffer.
#pragma once

#include <memory>
#include <string>

#include "host/backend.h"
#include "host/options.h"

namespace host {

std::unique_ptr<Backend> OpenTerminalBackend(const HostOptions& options, std::string& why_not);

}  // namespace host
