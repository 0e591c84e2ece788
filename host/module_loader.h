// Backends built as modules of their own: libscaler-NAME.so in
// lib/scaler-demos beside the program's folder (bin/ when installed, demos/
// in the build tree). A program loads one the first time that backend is
// opened, so that the window's SDL2 and the terminal's libchafa and GLib are
// loaded only by a run that shows a window or a terminal. A module takes the
// session's code (interrupts, frames, the backend's base) from the program
// that loads it, which exports it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "host/backend.h"
#include "host/options.h"

namespace host {

// Changes whenever what a module and the program share changes.
constexpr int kBackendModuleVersion = 1;

// What a module's entry returns.
struct BackendModule {
  int version;
  size_t options_size;  // sizeof(HostOptions) in the module's build
  std::unique_ptr<Backend> (*open)(const HostOptions& options, std::string& why_not);
};

// A module's one exported function is scaler_NAME_module, of this type.
using BackendModuleEntry = const BackendModule* (*)();

// Defines that function in the module NAME, whose backend OPEN opens.
#define SCALER_BACKEND_MODULE(NAME, OPEN)                                          \
  extern "C" __attribute__((visibility("default")))                                \
  const host::BackendModule* scaler_##NAME##_module() {                            \
    static constexpr host::BackendModule kModule{host::kBackendModuleVersion,      \
                                                 sizeof(host::HostOptions), OPEN}; \
    return &kModule;                                                               \
  }

// Where the module NAME is looked for; empty when the program's own path is
// unknown.
std::filesystem::path BackendModulePath(std::string_view name);

// The backend of the module NAME, or nothing with `why_not` saying in one
// line why none could be opened: the module missing or unusable, or what
// the module says. A module once loaded stays for the life of the process
// (SDL keeps threads and handlers of its own); one that failed to load is
// not tried again.
std::unique_ptr<Backend> OpenModuleBackend(std::string_view name, const HostOptions& options,
                                           std::string& why_not);

}  // namespace host
