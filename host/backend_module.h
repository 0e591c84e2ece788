// A backend as a module (module_loader.h): its entry is
// SCALER_BACKEND_MODULE(NAME, OpenNameBackend) in host/NAME/NAME_module.cpp,
// and its row in backends.cpp opens it with OpenModuleBackend("NAME", ...).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/backend.h"
#include "host/module_loader.h"
#include "host/options.h"

namespace host {

struct BackendModule {
  static constexpr char kModuleKind[] = "backend";
  // Throws scaler::Error (ExitCode::kUsage) when it cannot be opened.
  std::unique_ptr<Backend> (*open)(const HostOptions& options);
};

#define SCALER_BACKEND_MODULE(NAME, OPEN) SCALER_MODULE(NAME, ::host::BackendModule, {OPEN})

// The backend of the module NAME. Throws scaler::Error (ExitCode::kUsage),
// one line saying why none could be opened: the module missing or unusable,
// or what the module says.
std::unique_ptr<Backend> OpenModuleBackend(std::string_view name, const HostOptions& options);

}  // namespace host
