// A recording just opened: the sink its frames go to, and how many files of
// an earlier, killed recording of the same file it removed on the way (the
// launcher says so).
#pragma once

#include <memory>

#include "host/frames.h"

namespace host {

struct Recording {
  std::unique_ptr<FrameSink> sink;
  int stale_removed = 0;
};

}  // namespace host
