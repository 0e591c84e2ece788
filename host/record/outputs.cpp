#include "host/record/outputs.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "host/output/escape.h"

#ifdef SCALER_HAVE_RECORDERS
#include "host/record/gif_recorder.h"
#endif
#ifdef SCALER_HAVE_VIDEO
#include "host/record/video_output.h"
#endif

namespace host {
namespace {

#ifdef SCALER_HAVE_RECORDERS
std::unique_ptr<FrameSink> OpenGif(const RecordRequest& request, int& stale_removed) {
  return OpenGifRecorder(request.path, request.threads, &stale_removed, !request.square_pixels);
}
#endif

// In the order --help lists them. Empty in a build without recorders.
const std::vector<OutputRow> kOutputs = {
#ifdef SCALER_HAVE_RECORDERS
    {"GIF", ".gif", "giflib", "an animated GIF, at most 50 screens a second", "1/50 s", OpenGif},
#endif
#ifdef SCALER_HAVE_VIDEO
    {"Matroska", ".mkv", "libavformat, libavcodec (FFV1)", "lossless video, every screen",
     "millisecond", OpenMkvRecording},
    {"MP4", ".mp4", "libavformat, libavcodec (libx264)", "H.264 video, every screen", "millisecond",
     OpenMp4Recording},
    {"WebM", ".webm", "libavformat, libavcodec (libvpx-vp9)", "VP9 video, every screen",
     "millisecond", OpenWebmRecording},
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

}  // namespace host
