// The window's module as another build of the programs makes it: the same
// entry, another identity.
#include "host/backend_module.h"

#undef SCALER_MODULE_IDENTITY
#define SCALER_MODULE_IDENTITY "another build"

namespace {
std::unique_ptr<host::Backend> Open(const host::HostOptions&) {
  return nullptr;
}
}  // namespace

SCALER_BACKEND_MODULE(window, Open)
