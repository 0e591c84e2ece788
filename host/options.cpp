#include "host/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/backends.h"
#include "host/key_script.h"
#include "platform/heap.h"

namespace host {
namespace {

template <class T>
bool ParseNumber(std::string_view text, T& value, T lo, T hi) {
  T n{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n < lo || n > hi) return false;
  value = n;
  return true;
}

// One line per backend of the table, for the --help text.
std::string VideoLines() {
  std::string lines;
  for (const BackendRow& row : BackendTable()) {
    std::string name = row.name;
    name.resize(std::max<size_t>(name.size(), 12), ' ');
    lines += "      " + name + row.summary + "\n";
  }
  return lines;
}

}  // namespace

std::string HostUsage(const std::string& name) {
  return "usage: " + name +
         " [options]\n"
         "  --video NAME        where the screen is shown:\n" +
         VideoLines() +
         "  --drive C=DIR       the host folder that is drive C: (any letter; repeatable)\n"
         "  --keys SCRIPT       a scripted keyboard: key names, +N (keyboard calls), +Nms\n"
         "  --capture DIR       write every frame into DIR (PNG, text, frames.tsv)\n"
         "  --record FILE.gif   write the run as an animated GIF\n"
         "  --fps N             new frames per second at most (70; 0 for no limit)\n"
         "  --heap BYTES        the size of the heap (at most " +
         std::to_string(platform::Heap::kMaxBytes) +
         ")\n"
         "  --scale N           the window's starting size, N times 320x240\n"
         "  --fullscreen        start in full screen\n"
         "  --no-aspect         square pixels instead of the 4:3 of a CRT\n"
         "  --term-graphics symbols|sixel|kitty\n"
         "                      how a terminal draws pictures (default: what it says it can)\n"
         "  --help              this text\n";
}

std::variant<HostOptions, UsageError> ParseHostOptions(
    int argc, const char* const* argv, const std::filesystem::path& default_drive_c) {
  HostOptions options;
  options.heap_bytes = platform::Heap::kMaxBytes;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const bool flag = arg == "--fullscreen" || arg == "--no-aspect" || arg == "--help";
    if (flag) {
      if (has_value) return UsageError{"option '" + std::string(arg) + "' takes no value"};
      if (arg == "--fullscreen") options.fullscreen = true;
      if (arg == "--no-aspect") options.no_aspect = true;
      if (arg == "--help") options.help = true;
      continue;
    }
    const bool known = arg == "--video" || arg == "--drive" || arg == "--keys" ||
                       arg == "--capture" || arg == "--record" || arg == "--fps" ||
                       arg == "--heap" || arg == "--scale" || arg == "--term-graphics";
    if (!known) return UsageError{"unknown option '" + std::string(argv[i]) + "'"};
    if (!has_value) {
      if (i + 1 >= argc) return UsageError{"option '" + std::string(arg) + "' needs a value"};
      value = argv[++i];
    }
    const auto bad = [&](const std::string& why) {
      return UsageError{"bad value '" + std::string(value) + "' for " + std::string(arg) +
                        (why.empty() ? "" : ": " + why)};
    };
    if (arg == "--video") {
      if (!FindBackend(value)) return bad("use " + BackendNames());
      options.video = std::string(value);
    } else if (arg == "--drive") {
      const bool letter =
          value.size() >= 3 && value[1] == '=' &&
          ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
      if (!letter) return bad("use LETTER=DIR");
      std::error_code ec;
      const std::filesystem::path dir(std::string(value.substr(2)));
      if (!std::filesystem::is_directory(dir, ec)) return bad("not a folder");
      options.drives[static_cast<char>(value[0] & ~0x20)] = dir;
    } else if (arg == "--keys") {
      std::string error;
      if (!KeyScript::Parse(value, error)) return bad(error);
      options.keys = std::string(value);
    } else if (arg == "--capture") {
      if (value.empty()) return bad("empty path");
      options.capture_dir = std::string(value);
    } else if (arg == "--record") {
      if (value.empty()) return bad("empty path");
      options.record_gif = std::string(value);
    } else if (arg == "--fps") {
      if (!ParseNumber(value, options.fps, 0, 1000)) return bad("use 0 to 1000");
    } else if (arg == "--heap") {
      if (!ParseNumber(value, options.heap_bytes, uint32_t{0}, platform::Heap::kMaxBytes))
        return bad("use 0 to " + std::to_string(platform::Heap::kMaxBytes));
    } else if (arg == "--term-graphics") {
      if (value == "symbols")
        options.term_graphics = TermGraphicsChoice::kSymbols;
      else if (value == "sixel")
        options.term_graphics = TermGraphicsChoice::kSixel;
      else if (value == "kitty")
        options.term_graphics = TermGraphicsChoice::kKitty;
      else
        return bad("use symbols, sixel or kitty");
    } else if (arg == "--scale") {
      if (!ParseNumber(value, options.scale, 1, 16)) return bad("use 1 to 16");
    }
  }
  if (!options.drives.contains('C')) options.drives['C'] = default_drive_c;
  return options;
}

}  // namespace host
