// --capture DIR: every recorded frame as a file, and DIR/frames.tsv with one
// line per frame: number, clock in whole ms, mode (13h or 3), file name.
// Mode 13h frames are 320x200 indexed PNGs with the DAC as palette; text
// frames are the 25 rows of characters, trailing blanks removed.
//
// The folder holds the user's files too: a capture removes only regular
// files named as a capture names them (frames.tsv, and NNNNN.png or
// NNNNN.txt with five digits or more, as frame numbers are written), and
// creates every file with O_EXCL | O_NOFOLLOW, so that nothing planted there
// is written through or replaced. Frames are encoded and written on worker
// threads; frames.tsv is written in order by the program's thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/frames.h"
#include "host/output/output_file.h"

namespace host {

class Workers;
class PngEncoder;

class CaptureSink : public FrameSink {
 public:
  // Checks that the capture can be made in DIR, created if missing, and
  // changes nothing yet. Throws HostError when it cannot.
  explicit CaptureSink(std::filesystem::path dir, int threads = -1);
  ~CaptureSink() override;

  // Creates DIR if missing, removes the files of an earlier capture and
  // creates frames.tsv. Returns how many files it removed; throws HostError.
  int Start();

  void OnFrame(const Frame& frame) override;
  void Finish(uint64_t end_ms) override;

 private:
  void FlushIndex();

  std::filesystem::path dir_;
  UniqueFd folder_;
  UniqueFd index_;
  std::string index_text_;                             // lines not yet written to frames.tsv
  std::vector<std::unique_ptr<PngEncoder>> encoders_;  // one per worker
  std::unique_ptr<Workers> workers_;                   // last: goes first
};

// True for the names a capture gives its files.
bool IsCaptureFileName(const std::string& name);

// The text frame file's contents for a text screen.
std::string TextFrame(const platform::Screen& screen);

}  // namespace host
