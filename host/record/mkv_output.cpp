// .mkv: lossless. FFV1 (version 3, in slices coded in parallel, each with a
// CRC) keeps every pixel exactly in RGB; Matroska's clusters survive a
// stream cut anywhere.
#include "host/record/video_output.h"

namespace host {

std::unique_ptr<FrameSink> OpenMkvRecording(const RecordRequest& request, int& stale_removed) {
  static constexpr VideoFormat kMkv{
      "matroska", "ffv1", "bgr0", "level=3:slices=12:slicecrc=1:coder=range_def:g=70", "", ""};
  return OpenVideoOutput(kMkv, request, stale_removed);
}

}  // namespace host
