// The video formats of the output table (outputs.cpp, each row with what it
// is made of), opened through the module libscaler-video.so, so that only a
// run that records a video loads FFmpeg's libraries.
#pragma once

#include <memory>

#include "host/frames.h"
#include "host/record/outputs.h"
#include "host/record/video_format.h"

namespace host {

// Loads the module (once) and opens `format` there; throws scaler::Error.
Recording OpenVideoOutput(const VideoFormat& format, const RecordRequest& request);

}  // namespace host
