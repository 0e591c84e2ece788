// --capture DIR: every recorded frame as a file, and DIR/frames.tsv with one
// line per frame: number, clock in whole ms, mode (13h or 3), file name.
// Mode 13h frames are 320x200 indexed PNGs with the DAC as palette; text
// frames are the 25 rows of characters, trailing blanks removed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/frames.h"

namespace host {

class CaptureSink : public FrameSink {
 public:
  // Creates DIR if missing and removes the frame files of an earlier
  // capture in it. Throws HostError when it cannot.
  explicit CaptureSink(std::filesystem::path dir);
  ~CaptureSink() override;

  void OnFrame(const Frame& frame) override;
  void Finish(uint64_t end_ms) override;

 private:
  std::filesystem::path dir_;
  std::FILE* index_ = nullptr;
};

// The text frame file's contents for a text screen.
std::string TextFrame(const platform::Screen& screen);

}  // namespace host
