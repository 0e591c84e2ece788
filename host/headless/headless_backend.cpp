#include "host/headless/headless_backend.h"

namespace host {

std::unique_ptr<Backend> OpenHeadlessBackend(const HostOptions&, std::string&) {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace host
