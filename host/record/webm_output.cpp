// .webm: VP9 of good quality (constant quality, yuv420p, profile 0: what
// browsers play), encoded in real-time mode so that it keeps up with 70
// frames a second.
#include "host/record/video_output.h"

namespace host {

std::unique_ptr<FrameSink> OpenWebmRecording(const RecordRequest& request, int& stale_removed) {
  static constexpr VideoFormat kWebm{
      "webm",    "libvpx-vp9",
      "yuv420p", "b=0:crf=30:deadline=realtime:cpu-used=8:row-mt=1:tile-columns=1",
      "",        ""};
  return OpenVideoOutput(kWebm, request, stale_removed);
}

}  // namespace host
