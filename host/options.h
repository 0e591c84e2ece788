// The host options: the settings of the emulated PC, parsed before the
// program starts; the program never sees them. An unknown option or a bad
// value is a usage error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace host {

// --term-graphics: how the terminal backend draws mode 13h.
enum class TermGraphicsChoice { kDetect, kSymbols, kSixel, kKitty };

struct HostOptions {
  std::string video;                             // a backend's name; empty: the default rule
  std::map<char, std::filesystem::path> drives;  // C: is the shipped dosroot/C unless given
  std::optional<std::string> keys;
  std::optional<std::filesystem::path> capture_dir;
  std::optional<std::filesystem::path> record_gif;
  int fps = 70;
  uint32_t heap_bytes;
  int scale = 0;  // 0: the largest that fits the desktop comfortably
  bool fullscreen = false;
  bool no_aspect = false;
  TermGraphicsChoice term_graphics = TermGraphicsChoice::kDetect;
  bool help = false;
};

struct UsageError {
  std::string message;
};

// `default_drive_c` is the folder that is C: when no --drive C=... is given.
std::variant<HostOptions, UsageError> ParseHostOptions(
    int argc, const char* const* argv, const std::filesystem::path& default_drive_c);

// The --help text, for the program `name`.
std::string HostUsage(const std::string& name);

}  // namespace host
