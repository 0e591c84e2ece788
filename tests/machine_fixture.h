// A fresh emulated PC for the unit tests: a host that records what the
// console writes, the machine switched on with MCGA's start-up done, the
// way a call ended the program, and views of the emulated memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "MCGA/MCGA.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace unit {

class RecordingHost : public platform::Host {
 public:
  void BeforeKeyboard(KeyCall) override { ++keyboard_calls; }
  void Delay(uint32_t ms) override { delays.push_back(ms); }
  void ConsoleLine(std::string_view line) override { lines.emplace_back(line); }
  platform::DisplayTime BeforeStatusRead() override {
    ++status_reads;
    return display;
  }

  std::vector<std::string> lines;
  platform::DisplayTime display;  // what a status read finds
  int status_reads = 0;
  std::vector<uint32_t> delays;
  int keyboard_calls = 0;
};

// A machine as it is switched on, with the run-time's and MCGA's start-up
// done as a program's start-up does them.
inline void FreshMachine(RecordingHost& host, const platform::MachineConfig& config = {}) {
  platform::ResetMachine(config, &host);
  MCGA_ZeroGlobals();
  platform::TheMachine().console.Init();
  MCGA_StartUp();
}

// The exit code with which `call` ended the program, or nothing when it
// returned.
template <class Call>
std::optional<int> ExitCode(Call&& call) {
  try {
    call();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}

// "Runtime error N at SSSS:OOOO." with four hex digits each.
inline bool IsRunErrorLine(const std::string& line, int code) {
  static const std::regex form("Runtime error ([0-9]+) at [0-9A-F]{4}:[0-9A-F]{4}\\.");
  std::smatch match;
  return std::regex_match(line, match, form) && match[1] == std::to_string(code);
}

inline uint32_t Linear(uint16_t seg, uint16_t ofs = 0) {
  return platform::Memory::Linear(seg, ofs);
}

// The whole emulated memory.
inline std::vector<uint8_t> MemorySnapshot() {
  const uint8_t* bytes = platform::TheMemory().LinearPtr(0);
  return {bytes, bytes + platform::Memory::kSize};
}

struct Range {
  uint32_t begin;  // linear addresses, end excluded
  uint32_t end;
};

// The first linear address outside `allowed` whose byte differs from
// `before`, or nothing.
inline std::optional<uint32_t> ChangedOutside(const std::vector<uint8_t>& before,
                                              std::vector<Range> allowed) {
  const uint8_t* now = platform::TheMemory().LinearPtr(0);
  allowed.push_back({platform::Memory::kSize, platform::Memory::kSize});
  std::sort(allowed.begin(), allowed.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  uint32_t from = 0;
  for (const Range& r : allowed) {
    if (r.begin > from && std::memcmp(now + from, before.data() + from, r.begin - from) != 0)
      for (uint32_t a = from;; ++a)
        if (now[a] != before[a]) return a;
    from = std::max(from, r.end);
  }
  return std::nullopt;
}

// Row `row` of the text screen, trailing blanks removed.
inline std::string TextRow(int row) {
  std::string text;
  for (int col = 0; col < platform::kTextColumns; ++col)
    text += static_cast<char>(
        platform::Mem(platform::kTextSegment, static_cast<uint16_t>((row * 80 + col) * 2)));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace unit
