// No screen and no keyboard: the scripted keyboard is the only input and
// the clock is virtual, so that a run is deterministic and fast.
#pragma once

#include <memory>

#include "host/backend.h"
#include "host/options.h"

namespace host {

class HeadlessBackend : public Backend {
 public:
  void OnFrame(const Frame&) override {}
  bool real_time() const override { return false; }
  bool has_keyboard() const override { return false; }
  void Poll(std::vector<TypedKey>&) override {}
  void Wait(HostTime, std::vector<TypedKey>&) override {}
};

// Never fails.
std::unique_ptr<Backend> OpenHeadlessBackend(const HostOptions& options);

}  // namespace host
