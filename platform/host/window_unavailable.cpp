// Built when the window backend is left out of the build.
#include "platform/host/window.h"

namespace platform::host {

std::unique_ptr<Backend> OpenWindowBackend(const HostOptions&, std::string& why_not) {
  why_not = "the window backend is not built";
  return nullptr;
}

}  // namespace platform::host
