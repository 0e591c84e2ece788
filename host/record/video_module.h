// What the module libscaler-video.so gives the program that loads it
// (module_loader.h): the video recorder, FFmpeg's libraries behind it.
#pragma once

#include <memory>

#include "host/frames.h"
#include "host/record/video_format.h"

namespace host {

struct VideoModule {
  static constexpr char kModuleKind[] = "video recorder";
  std::unique_ptr<FrameSink> (*open)(const VideoRequest& request, int* stale_removed);
};

}  // namespace host
