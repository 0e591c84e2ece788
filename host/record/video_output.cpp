#include "host/record/video_output.h"

#include <string>

#include "host/exit_codes.h"
#include "host/module_loader.h"
#include "host/record/video_module.h"

namespace host {

std::unique_ptr<FrameSink> OpenVideoOutput(const VideoFormat& format, const RecordRequest& request,
                                           int& stale_removed) {
  std::string why_not;
  const VideoModule* module = LoadModule<VideoModule>("video", why_not);
  if (!module) throw scaler::Error(ExitCode::kCannotCreate, why_not);
  VideoRequest video;
  video.path = request.path;
  video.format = &format;
  video.square_pixels = request.square_pixels;
  video.threads = request.threads;
  return module->open(video, &stale_removed);
}

}  // namespace host
