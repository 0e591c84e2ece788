/*
 * Bridges the output table and the loaded video module: the request is repacked as a VideoRequest
 * that points at the caller's format, which must stay alive during the call.
 */
#include "host/record/video_output.h"

#include <string>

#include "host/exit_codes.h"
#include "host/module_loader.h"
#include "host/record/video_module.h"

namespace host {

Recording OpenVideoOutput(const VideoFormat& format, const RecordRequest& request) {
  const VideoModule* module = LoadModule<VideoModule>("video", ExitCode::kCannotCreate);
  VideoRequest video;
  video.path = request.path;
  video.format = &format;
  video.square_pixels = request.square_pixels;
  video.threads = request.threads;
  return module->open(video);
}

}  // namespace host
