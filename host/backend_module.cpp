/*
 * Loads the named module and calls the open function its entry holds.
 */
#include "host/backend_module.h"

namespace host {

std::unique_ptr<Backend> OpenModuleBackend(std::string_view name, const HostOptions& options) {
  return LoadModule<BackendModule>(name, ExitCode::kUsage)->open(options);
}

}  // namespace host
