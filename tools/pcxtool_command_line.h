// pcxtool's command line: its options as rows of a table, read by the
// parser every program and tool reads its own with (host/command_line.h),
// what they ask for, and the --help made from the rows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/convert/convert.h"

namespace pcxtool {

// What the command line asks for.
struct Args {
  std::string command;  // the first operand
  std::vector<std::string> positional;
  pcxkit::ConvertOptions convert;
  std::optional<std::string> drive;
  int fits_given = 0;  // --fit, --fill and --stretch
  bool dither_given = false;
  bool help = false;
  bool version = false;
};

// The command line; throws scaler::Error (ExitCode::kUsage) at the first
// thing it refuses. With --help or --version, the rest is not checked.
Args Parse(int argc, char** argv);

// The text of --help.
std::string Help();

// The user's drive C:, which the programs read before the shipped one.
std::filesystem::path UserDrive();

}  // namespace pcxtool
