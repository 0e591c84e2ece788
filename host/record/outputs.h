// The output table: every format --record can write, one row each. The
// options (the extension of --record FILE), the --help text and the
// launcher all read it.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/frames.h"
#include "host/record/recording.h"
#include "host/record/video_format.h"

namespace host {

struct RecordRequest {
  std::filesystem::path path;
  bool square_pixels = false;  // --no-aspect
  int threads = -1;            // encoder threads; < 0: as many as RecorderThreads() says
};

struct OutputRow {
  const char* name;        // for messages
  const char* extensions;  // the file name's ending, case aside; several apart by blanks
  const char* libraries;   // what the format needs, for --help
  const char* summary;     // what it keeps, for --help
  // Of screens closer than this in the program's clock only the latest is
  // kept: "1/50 s", "millisecond".
  const char* slot;
  // Opens the recording; throws scaler::Error when it cannot be created.
  // Null for a video format, which the video recorder opens.
  Recording (*open)(const RecordRequest& request);
  const VideoFormat* video = nullptr;  // what a video format is made of
};

// Opens `row`'s recording, as its `open` says (throws scaler::Error).
Recording OpenOutput(const OutputRow& row, const RecordRequest& request);

std::span<const OutputRow> OutputTable();
// The row whose extension `file` has, or null.
const OutputRow* FindOutput(const std::filesystem::path& file);
// The row --record VALUE names, and the file it writes: "FILE.EXT" by its
// extension; "EXT:FILE" (EXT without its dot) by that prefix, for a pipe or
// device whose name has none; a name without an extension is the table's
// first row (GIF). Null for an extension the table does not have.
const OutputRow* ChooseOutput(std::string_view value, std::filesystem::path& file);
// ".gif, .mkv, .mp4 or .webm": the extensions, for messages.
std::string OutputExtensions();

}  // namespace host
