#include "host/record/outputs.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "host/output/escape.h"
#include "scaler/features.h"

#if SCALER_HAVE(RECORDERS)
#include "host/record/gif_recorder.h"
#endif
#if SCALER_HAVE(VIDEO)
#include "host/record/video_output.h"
#endif

namespace host {
namespace {

#if SCALER_HAVE(RECORDERS)
Recording OpenGif(const RecordRequest& request) {
  return OpenGifRecorder(request.path, request.threads, !request.square_pixels);
}
#endif

#if SCALER_HAVE(VIDEO)
// The video formats, by FFmpeg's names (video_format.h).
//
// .mkv: lossless. FFV1 (version 3, in slices coded in parallel, each with a
// CRC) keeps every pixel exactly in RGB; Matroska's clusters survive a
// stream cut anywhere.
constexpr VideoFormat kMkv{
    "matroska", "ffv1", "bgr0", "level=3:slices=12:slicecrc=1:coder=range_def:g=70", "", ""};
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
constexpr VideoFormat kMp4{"mp4",     "libx264",
                           "yuv420p", "preset=veryfast:crf=10:bf=0:x264-params=force-cfr=1",
                           "",        "movflags=+frag_keyframe+empty_moov+default_base_moof"};
// .webm: VP9 of good quality (constant quality, yuv420p, profile 0: what
// browsers play), encoded in real-time mode so that it keeps up with 70
// frames a second.
constexpr VideoFormat kWebm{
    "webm",    "libvpx-vp9",
    "yuv420p", "b=0:crf=30:deadline=realtime:cpu-used=8:row-mt=1:tile-columns=1",
    "",        ""};
#endif

// In the order --help lists them. Empty in a build without recorders.
const std::vector<OutputRow> kOutputs = {
#if SCALER_HAVE(RECORDERS)
    {"GIF", ".gif", "giflib", "an animated GIF, at most 50 screens a second", "1/50 s", OpenGif},
#endif
#if SCALER_HAVE(VIDEO)
    {"Matroska", ".mkv", "libavformat, libavcodec (FFV1)", "lossless video, every screen",
     "millisecond", nullptr, &kMkv},
    {"MP4", ".mp4", "libavformat, libavcodec (libx264)", "H.264 video, every screen", "millisecond",
     nullptr, &kMp4},
    {"WebM", ".webm", "libavformat, libavcodec (libvpx-vp9)", "VP9 video, every screen",
     "millisecond", nullptr, &kWebm},
#endif
};

std::vector<std::string_view> Extensions(const OutputRow& row) {
  std::vector<std::string_view> all;
  std::string_view rest = row.extensions;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    all.push_back(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? "" : rest.substr(blank + 1);
  }
  return all;
}

// `text` against an extension of the table, which is lower case.
bool EqualNoCase(std::string_view text, std::string_view extension) {
  if (text.size() != extension.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != extension[i]) return false;
  return true;
}

// A name, not only its extension.
bool EndsWithNoCase(std::string_view name, std::string_view extension) {
  return name.size() > extension.size() &&
         EqualNoCase(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

std::span<const OutputRow> OutputTable() {
  return kOutputs;
}

const OutputRow* FindOutput(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  for (const OutputRow& row : kOutputs)
    for (std::string_view extension : Extensions(row))
      if (EndsWithNoCase(name, extension)) return &row;
  return nullptr;
}

const OutputRow* ChooseOutput(std::string_view value, std::filesystem::path& file) {
  if (const size_t colon = value.find(':'); colon != std::string_view::npos && colon > 0) {
    const std::string_view prefix = value.substr(0, colon);
    for (const OutputRow& row : kOutputs)
      for (std::string_view extension : Extensions(row))
        if (EqualNoCase(prefix, extension.substr(1))) {
          file = std::string(value.substr(colon + 1));
          return &row;
        }
  }
  file = std::string(value);
  if (!file.has_extension()) return kOutputs.empty() ? nullptr : &kOutputs.front();
  return FindOutput(file);
}

std::string OutputExtensions() {
  std::vector<std::string> all;
  for (const OutputRow& row : kOutputs)
    for (std::string_view extension : Extensions(row)) all.emplace_back(extension);
  return Joined(all, " or ");
}

Recording OpenOutput(const OutputRow& row, const RecordRequest& request) {
#if SCALER_HAVE(VIDEO)
  if (row.video) return OpenVideoOutput(*row.video, request);
#endif
  return row.open(request);
}

}  // namespace host
