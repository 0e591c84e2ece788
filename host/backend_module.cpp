#include "host/backend_module.h"

namespace host {

std::unique_ptr<Backend> OpenModuleBackend(std::string_view name, const HostOptions& options,
                                           std::string& why_not) {
  const BackendModule* module = LoadModule<BackendModule>(name, why_not);
  if (!module) return nullptr;
  return module->open(options, why_not);
}

}  // namespace host
