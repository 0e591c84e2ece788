// The host options: the settings of the emulated PC, parsed before the
// program starts; the program never sees them. An unknown option or a bad
// value is a usage error. The host's own options are the rows of one table
// (options.cpp); a backend's own options (the window's --scale) are declared
// by its row of the backend table and set its own settings, which travel
// here without the host knowing their type.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/option_table.h"
#include "tools/convert/error.h"

namespace host {

struct OutputRow;

// What a backend's own options set: a struct of its own deriving from this,
// made by its row (BackendOptions) and read by the backend with SettingsOf.
class BackendSettings {
 public:
  virtual ~BackendSettings() = default;
};

struct HostOptions {
  std::string video;                             // a backend's name; empty: the default rule
  std::map<char, std::filesystem::path> drives;  // C: is the shipped dosroot/C unless given
  std::optional<std::string> keys;
  std::optional<std::filesystem::path> capture_dir;
  std::optional<std::filesystem::path> record;
  const OutputRow* record_format = nullptr;  // the row of the output table it writes
  int fps = 70;
  uint32_t heap_bytes;
  // Square pixels instead of 4:3: every view of the screen honours it (the
  // window, the terminal, the recordings), so it is the host's.
  bool no_aspect = false;
  bool help = false;     // -h, --help
  bool version = false;  // --version
  // PICTURE: a file the program opens in place of its own picture.
  std::optional<std::filesystem::path> picture;
  bool which_video = false;
  // The settings of each backend one of whose options was given, by the
  // backend's name.
  std::map<std::string, std::shared_ptr<BackendSettings>, std::less<>> backend_settings;
};

// The settings of the backend `name` as its options left them (the
// defaults of S when none was given). S is the type its row makes.
template <class S>
const S& SettingsOf(const HostOptions& options, std::string_view name) {
  static const S kDefaults;
  const auto it = options.backend_settings.find(name);
  return it == options.backend_settings.end() ? kDefaults : static_cast<const S&>(*it->second);
}

// A backend's own options, in its row of the backend table, and the
// settings they set.
using BackendOption = OptionRow<BackendSettings>;
struct BackendOptions {
  std::vector<BackendOption> rows;
  std::shared_ptr<BackendSettings> (*make)();  // the settings, all defaults
};

// The host's own options, in --help order.
std::span<const OptionRow<HostOptions>> HostOptionTable();

// `default_drive_c` is the folder that is C: when no --drive C=... is given.
// A usage error throws scaler::Error (ExitCode::kUsage), as command_line.h
// reads every command line.
HostOptions ParseHostOptions(int argc, const char* const* argv,
                             const std::filesystem::path& default_drive_c);

// The --help text's usage line and options, for the program `name`; the
// usage line offers a PICTURE only to a program that takes one.
std::string HostUsage(const std::string& name, bool picture = true);

}  // namespace host
