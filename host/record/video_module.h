// What the module libscaler-video.so gives the program that loads it
// (module_loader.h): the video recorder, FFmpeg's libraries behind it.
#pragma once

#include <memory>

#include "host/frames.h"
#include "host/record/recording.h"
#include "host/record/video_format.h"

namespace host {

struct VideoModule {
  static constexpr char kModuleKind[] = "video recorder";
  // Throws scaler::Error, as OpenVideoRecorder does.
  Recording (*open)(const VideoRequest& request);
};

}  // namespace host
