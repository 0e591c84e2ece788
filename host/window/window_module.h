// The window backend lives in a module of its own, libscaler-window.so,
// which the programs load only when they open a window: SDL2 and the
// display's libraries are then loaded with it, and a headless run never
// loads them. The module takes the session's code (interrupts, frames, the
// backend's base) from the program that loads it, which exports it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/backend.h"
#include "host/options.h"

namespace host {

// Changes whenever what the module and the program share changes.
constexpr int kWindowModuleVersion = 1;

// What the module's entry returns.
struct WindowModule {
  int version;
  size_t options_size;  // sizeof(HostOptions) in the module's build
  std::unique_ptr<Backend> (*open)(const HostOptions& options, std::string& why_not);
};

// The module's one exported function, looked up by this name.
inline constexpr const char kWindowModuleEntry[] = "scaler_window_module";
using WindowModuleEntry = const WindowModule* (*)();

}  // namespace host
