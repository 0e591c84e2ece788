// --record FILE.mkv, .mp4, .webm: every recorded frame as one video frame,
// through libavformat and libavcodec.
#pragma once

#include <memory>

#include "host/frames.h"
#include "host/record/video_format.h"

namespace host {

// Throws scaler::Error when the file cannot be created or the libraries lack
// what the format needs. `stale_removed`, if given, is set to the number of
// temporaries of a killed run removed.
std::unique_ptr<FrameSink> OpenVideoRecorder(const VideoRequest& request,
                                             int* stale_removed = nullptr);

}  // namespace host
