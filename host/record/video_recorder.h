// --record FILE.mkv, .mp4, .webm: every recorded frame as one video frame,
// through libavformat and libavcodec.
#pragma once

#include <memory>

#include "host/frames.h"
#include "host/record/recording.h"
#include "host/record/video_format.h"

namespace host {

// Throws scaler::Error when the file cannot be created or the libraries lack
// what the format needs.
Recording OpenVideoRecorder(const VideoRequest& request);

}  // namespace host
