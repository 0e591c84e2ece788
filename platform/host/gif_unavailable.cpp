// Built until the GIF recorder is part of the build.
#include "platform/host/gif_recorder.h"
#include "platform/host/host_error.h"

namespace platform::host {

std::unique_ptr<FrameSink> OpenGifRecorder(const std::filesystem::path&) {
  throw HostError("--record is not built yet");
}

}  // namespace platform::host
