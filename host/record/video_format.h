// What a video recording is made of, as plain names for FFmpeg's libraries,
// so that the output table can describe a format without linking them: the
// recorder itself (video_recorder.h) lives in the module libscaler-video.so.
#pragma once

#include <filesystem>

namespace host {

struct VideoFormat {
  const char* muxer;         // libavformat's name: "matroska", "mp4", "webm"
  const char* encoder;       // libavcodec's name: "ffv1", "libx264", ...
  const char* pixel_format;  // "bgr0" (exact RGB) or "yuv420p"
  // "key=value:key=value" options of the encoder and of the muxer; the
  // muxer's second set is for a pipe or device, where it cannot seek back.
  const char* encoder_options;
  const char* file_options;
  const char* stream_options;
};

struct VideoRequest {
  std::filesystem::path path;
  const VideoFormat* format = nullptr;
  bool square_pixels = false;  // --no-aspect: no 4:3 display aspect
  int threads = -1;            // encoder threads; < 0: RecorderThreads()
};

}  // namespace host
