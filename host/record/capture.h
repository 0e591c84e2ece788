// --capture DIR: every recorded frame as a file, and DIR/frames.tsv with one
// line per frame: number, clock in whole ms, mode (13h or 3), file name.
// Mode 13h frames are 320x200 indexed PNGs with the DAC as palette; text
// frames are the 25 rows of characters, trailing blanks removed (NNNNN.txt),
// with their colours beside them (NNNNN.attr: the 25 rows of attributes,
// 80 two-digit hex numbers each, so that a change of colour alone shows).
//
// The folder holds the user's files too: a capture removes only regular
// files named as a capture names them (frames.tsv, and NNNNN.png,
// NNNNN.txt or NNNNN.attr with five digits or more, as frame numbers are
// written), and
// creates every file with O_EXCL | O_NOFOLLOW, so that nothing planted there
// is written through or replaced.
//
// A folder has one writer: the run holds an flock on the folder from the
// check on, and a second run on it is refused before it changes anything.
// A capture is consistent whenever it stops: frames are encoded and written
// on worker threads, a frame file that cannot be written whole is removed,
// and frames.tsv, written in order by the program's thread as frames land,
// lists exactly the frame files on disk. After a failure the frames written
// after the failed one are removed too (or listed, where they cannot be), so
// a capture cut short is a shorter capture.
#pragma once

#include <atomic>
#include <deque>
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
  // changes nothing yet; locks DIR when it is there. Throws scaler::Error when
  // it cannot, or when another run holds DIR.
  explicit CaptureSink(std::filesystem::path dir, int threads = -1);
  ~CaptureSink() override;

  // Creates and locks DIR if missing, removes the files of an earlier
  // capture and creates frames.tsv. Returns how many files it removed;
  // throws scaler::Error.
  int Start();

  void OnFrame(const Frame& frame) override;
  // Waits for the frames in flight and writes the rest of frames.tsv.
  void Finish(uint64_t end_ms) override;

 private:
  // A frame on its way to the disk.
  struct Slot {
    enum State { kWriting, kWritten, kFailed };
    std::string name;     // 00001.png
    std::string colours;  // a text frame's 00001.attr, written with it
    std::string line;     // its line of frames.tsv
    std::atomic<int> state{kWriting};
  };

  void ThrowIfFailed();
  // Writes the lines of the frames at the front that have landed.
  void WriteLanded();
  void WriteLines(const std::string& lines, const std::vector<std::string>& names);
  // After a failure, or at the end: waits for every frame in flight, lists
  // the frames on disk in order and closes frames.tsv. Never throws; returns
  // the first error it met (errno), or 0.
  int Settle();

  std::filesystem::path dir_;
  UniqueFd folder_;  // holds the lock
  UniqueFd index_;
  off_t index_size_ = 0;                               // bytes of frames.tsv written whole
  std::deque<std::shared_ptr<Slot>> slots_;            // in number order, not yet listed
  bool failed_ = false;                                // a frame has failed: list no more
  std::vector<std::unique_ptr<PngEncoder>> encoders_;  // one per worker
  std::unique_ptr<Workers> workers_;                   // last: goes first
};

// True for the names a capture gives its files.
bool IsCaptureFileName(const std::string& name);

// The text frame file's contents for a text screen.
std::string TextFrame(const platform::Screen& screen);
// Its colours file's: each row's 80 attributes in hex, one LF after each row.
std::string TextColours(const platform::Screen& screen);

}  // namespace host
