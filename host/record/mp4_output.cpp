// .mp4: H.264 (High profile, yuv420p) as every player and video site takes
// it; at 640x400 each of the 320x200 pixels is one chroma block, so every
// pixel keeps its own colour. Into a pipe or device, fragmented MP4, which
// needs no index at the end.
//
// No B-frames: every packet's decoding time is its own frame's, rising, with
// its duration, and no reordering shift. force-cfr writes the nominal 70
// frames a second into the stream's timing (the frames keep their own
// times): a reader that rounds frames to the stream's rate (ffmpeg's
// default) rounds them to the VGA's refresh, which no two frames share,
// rather than to their average rate, where neighbours collide.
#include "host/record/video_output.h"

namespace host {

std::unique_ptr<FrameSink> OpenMp4Recording(const RecordRequest& request, int& stale_removed) {
  static constexpr VideoFormat kMp4{
      "mp4",     "libx264",
      "yuv420p", "preset=veryfast:crf=10:bf=0:x264-params=force-cfr=1",
      "",        "movflags=+frag_keyframe+empty_moov+default_base_moof"};
  return OpenVideoOutput(kMp4, request, stale_removed);
}

}  // namespace host
