// --record FILE.gif: every recorded frame into an animated GIF.
#pragma once

#include <filesystem>
#include <memory>

#include "host/frames.h"

namespace host {

// Throws HostError when the file cannot be written.
std::unique_ptr<FrameSink> OpenGifRecorder(const std::filesystem::path& path);

}  // namespace host
