// The entry of libscaler-window.so (see window_module.h).
#include "host/window/window_module.h"

#include "host/window/window_backend.h"

extern "C" __attribute__((visibility("default"))) const host::WindowModule* scaler_window_module() {
  static constexpr host::WindowModule kModule{host::kWindowModuleVersion, sizeof(host::HostOptions),
                                              host::OpenWindowBackend};
  return &kModule;
}
