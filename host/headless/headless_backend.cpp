/*
 * Hands the caller a new backend that it owns; the options change nothing.
 */
#include "host/headless/headless_backend.h"

namespace host {

std::unique_ptr<Backend> OpenHeadlessBackend(const HostOptions&) {
  return std::make_unique<HeadlessBackend>();
}

}  // namespace host
