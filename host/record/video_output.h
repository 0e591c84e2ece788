// The video formats of the output table, one file each (mkv_output.cpp,
// ...): what each is made of, opened through the module libscaler-video.so,
// so that only a run that records a video loads FFmpeg's libraries.
#pragma once

#include <memory>

#include "host/frames.h"
#include "host/record/outputs.h"
#include "host/record/video_format.h"

namespace host {

std::unique_ptr<FrameSink> OpenMkvRecording(const RecordRequest& request, int& stale_removed);
std::unique_ptr<FrameSink> OpenMp4Recording(const RecordRequest& request, int& stale_removed);
std::unique_ptr<FrameSink> OpenWebmRecording(const RecordRequest& request, int& stale_removed);

// Loads the module (once) and opens `format` there; throws HostError.
std::unique_ptr<FrameSink> OpenVideoOutput(const VideoFormat& format, const RecordRequest& request,
                                           int& stale_removed);

}  // namespace host
