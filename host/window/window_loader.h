// The window row of the backend table: loads libscaler-window.so from
// lib/scaler-demos beside the program's folder (bin/ when installed, demos/
// in the build tree) and opens the window through it. Links no SDL.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/backend.h"
#include "host/options.h"

namespace host {

// Where the module is looked for; empty when the program's own path is
// unknown.
std::filesystem::path WindowModulePath();

// A window, or nothing with `why_not` saying in one line why none could be
// opened: no display named, the module missing or unusable, or what the
// module says.
std::unique_ptr<Backend> LoadWindowBackend(const HostOptions& options, std::string& why_not);

}  // namespace host
