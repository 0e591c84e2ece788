/*
 * Turns the command line into a HostOptions and builds the help text from the same tables.
 * ParseHostOptions hands ParseCommandLine two callbacks: FindOption looks a name up and returns
 * its setter, and the other takes the PICTURE operand. A setter checks its value and stores it,
 * returning an empty string when it is accepted and the reason when it is not. Backend options
 * take the same path but write to a settings object kept under the backend's name.
 */
#include "host/options.h"

#include <algorithm>
#include <string_view>

#include "host/backends.h"
#include "host/command_line.h"
#include "host/key_script.h"
#include "host/record/outputs.h"
#include "platform/heap.h"

namespace host {
namespace {

using HostOption = OptionRow<HostOptions>;

// One line per backend of the table, for the help of --video.
std::string VideoLines() {
  std::string lines;
  for (const BackendRow& row : BackendTable()) {
    std::string name = row.name;
    // Pads to 12 columns so the summaries line up: a name of 6 characters gets 6 spaces. The max
    // keeps resize from cutting a longer name.
    name.resize(std::max<size_t>(name.size(), 12), ' ');
    lines += "      " + name + row.summary + "\n";
  }
  return lines;
}

// One line per format of the output table, for the help of --record.
std::string RecordLines() {
  std::string lines;
  for (const OutputRow& row : OutputTable()) {
    std::string extensions = row.extensions;
    extensions.resize(std::max<size_t>(extensions.size(), 12), ' ');
    lines += "      " + extensions + row.summary + " (" + row.libraries + ")\n";
  }
  return lines;
}

// --record [EXT:]FILE: the format by the output table.
std::string SetRecord(std::string_view value, HostOptions& options) {
  std::filesystem::path file;
  // ChooseOutput also fills `file`, so the path can be checked only after this call.
  options.record_format = ChooseOutput(value, file);
  if (!options.record_format)
    return OutputTable().empty() ? "no recorders in this build"
                                 : "the name ends in none of " + OutputExtensions();
  if (file.empty()) return "empty path";
  options.record = file;
  return {};
}

std::string SetDrive(std::string_view value, HostOptions& options) {
  // The size test comes first because it guards the two indexed reads; 3 is the letter, '=' and at
  // least one character of folder.
  const bool letter =
      value.size() >= 3 && value[1] == '=' &&
      ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z'));
  if (!letter) return "use LETTER=DIR";
  std::error_code ec;
  const std::filesystem::path dir(std::string(value.substr(2)));
  // With the error_code overload, a path that cannot be examined counts as not a folder instead of
  // throwing.
  if (!std::filesystem::is_directory(dir, ec)) return "not a folder";
  // Clearing bit 0x20 makes the letter upper case: 'c' (0x63) becomes 'C' (0x43). This holds only
  // for the letters let through above. A drive given twice keeps its last folder.
  options.drives[static_cast<char>(value[0] & ~0x20)] = dir;
  return {};
}

std::string SetPath(std::string_view value, std::optional<std::filesystem::path>& path) {
  if (value.empty()) return "empty path";
  path = std::string(value);
  return {};
}

const std::vector<HostOption>& Rows() {
  // Built once, on the first call, since the help strings are put together from the backend and
  // output tables. Callers may keep references and spans into it.
  static const std::vector<HostOption> kRows{
      {"--video", "NAME", "where the screen is shown:\n" + VideoLines(),
       [](std::string_view value, HostOptions& o) -> std::string {
         if (!FindBackend(value)) return "use " + BackendNames();
         o.video = std::string(value);
         return {};
       }},
      {"--drive", "C=DIR", "the host folder that is drive C: (any letter; repeatable)", SetDrive},
      {"--keys", "SCRIPT", "a scripted keyboard: key names, +N (keyboard calls), +Nms",
       [](std::string_view value, HostOptions& o) -> std::string {
         try {
           // Parsed only to find errors while the option can still be refused; the result is
           // dropped and the text itself is stored.
           KeyScript::Parse(value);
         } catch (const scaler::Error& e) {
           return e.message();
         }
         o.keys = std::string(value);
         return {};
       }},
      {"--capture", "DIR", "write every frame into DIR (PNG, text, frames.tsv)",
       [](std::string_view value, HostOptions& o) { return SetPath(value, o.capture_dir); }},
      {"--record", "FILE",
       "write the run as a recording, its format chosen by the extension\n"
       "                      (EXT:FILE for a pipe or device; no extension: GIF):\n" +
           RecordLines(),
       SetRecord},
      {"--fps", "N", "new frames per second at most (70; 0 for no limit)",
       [](std::string_view value, HostOptions& o) -> std::string {
         return ParseNumber(value, o.fps, 0, 1000) ? "" : "use 0 to 1000";
       }},
      {"--heap", "BYTES",
       "the size of the heap (at most " + std::to_string(platform::Heap::kMaxBytes) + ")",
       [](std::string_view value, HostOptions& o) -> std::string {
         if (ParseNumber(value, o.heap_bytes, uint32_t{0}, platform::Heap::kMaxBytes)) return {};
         return "use 0 to " + std::to_string(platform::Heap::kMaxBytes);
       }},
      {"--no-aspect", nullptr, "square pixels instead of the 4:3 of a CRT",
       SetFlag<&HostOptions::no_aspect>},
      {"--which-video", nullptr,
       "print the backend the run would take, or none (in $(...), stderr for stdout)",
       SetFlag<&HostOptions::which_video>},
      {"--help", nullptr, "this text (also -h)", SetFlag<&HostOptions::help>},
      {"--version", nullptr, "the program's name, version and licence",
       SetFlag<&HostOptions::version>},
  };
  return kRows;
}

// The option `name`: a row of the host's table, or of a backend's, whose
// settings are made when the first of its options is given.
std::optional<FoundOption> FindOption(std::string_view name, HostOptions& options) {
  // The host's rows are searched first, so a backend option of the same name would never be
  // reached.
  if (auto found = FindIn<HostOptions>(Rows(), options)(name)) return found;
  for (const BackendRow& backend : BackendTable())
    if (backend.options)
      for (const BackendOption& row : backend.options().rows)
        if (name == row.name)
          return FoundOption{row.argument, [&backend, &row, &options](std::string_view value) {
                               // The lookup inserts a null pointer for a backend not seen before,
                               // and make() then fills it with defaults. A second option of that
                               // backend finds the same object, so earlier values stay.
                               auto& settings = options.backend_settings[backend.name];
                               if (!settings) settings = backend.options().make();
                               return row.set(value, *settings);
                             }};
  return std::nullopt;
}

}  // namespace

std::span<const OptionRow<HostOptions>> HostOptionTable() {
  return Rows();
}

std::string HostUsage(const std::string& name, bool picture) {
  std::string text = "usage: " + name + (picture ? " [options] [PICTURE]" : " [options]") +
                     "\nOptions of the emulated PC (the program itself takes none):\n";
  text += OptionsHelp<HostOptions>(Rows());
  for (const BackendRow& backend : BackendTable()) {
    // A backend with no options of its own has nothing to call here.
    if (!backend.options) continue;
    text += std::string("options of --video ") + backend.name + ":\n" +
            OptionsHelp<BackendSettings>(backend.options().rows);
  }
  return text;
}

HostOptions ParseHostOptions(int argc, const char* const* argv,
                             const std::filesystem::path& default_drive_c) {
  HostOptions options;
  // Set before parsing so that --heap can lower it; the field has no initializer of its own.
  options.heap_bytes = platform::Heap::kMaxBytes;
  CommandLine line;
  // Both callbacks write to the local `options` by reference, so they are valid only during this
  // call.
  line.find = [&options](std::string_view name) { return FindOption(name, options); };
  line.operand = [&options](std::string_view arg) -> std::string {
    if (options.picture)
      return "one PICTURE only: " + Quoted(options.picture->string()) + " and " + Quoted(arg);
    if (arg.empty()) return "an empty PICTURE";
    options.picture = std::string(arg);
    return {};
  };
  ParseCommandLine(argc, argv, line);
  // Done after parsing so that a given C wins. SetDrive stores upper-case keys, so --drive c=DIR
  // counts too, while --drive D=DIR alone still gets the default C.
  if (!options.drives.contains('C')) options.drives['C'] = default_drive_c;
  return options;
}

}  // namespace host
