// --record FILE.gif: every recorded frame into an animated GIF.
#pragma once

#include <filesystem>
#include <memory>

#include "host/frames.h"

namespace host {

// Throws HostError when the file cannot be created. `threads` < 0: as many
// encoder threads as RecorderThreads() says. `stale_removed`, if given, is
// set to the number of temporaries of a killed run removed.
std::unique_ptr<FrameSink> OpenGifRecorder(const std::filesystem::path& path, int threads = -1,
                                           int* stale_removed = nullptr);

}  // namespace host
