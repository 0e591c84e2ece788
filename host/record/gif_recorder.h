// --record FILE.gif: every recorded frame into an animated GIF.
#pragma once

#include <filesystem>
#include <memory>

#include "host/frames.h"
#include "host/record/recording.h"

namespace host {

// Throws scaler::Error when the file cannot be created. `threads` < 0: as many
// encoder threads as RecorderThreads() says. `four_by_three`: 640x480 as a
// CRT showed the screen, otherwise 640x400 (square pixels).
Recording OpenGifRecorder(const std::filesystem::path& path, int threads = -1,
                          bool four_by_three = false);

}  // namespace host
