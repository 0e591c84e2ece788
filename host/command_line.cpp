/*
 * Walks argv once, sorting each argument into operand or option and passing it to the callbacks of
 * CommandLine, which do the storing. A callback refuses with a non-empty message, which is thrown
 * as a usage error; what earlier arguments set stays set. The remaining functions produce the
 * replies and return exit codes for the caller to pass on.
 */
#include "host/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/exit_codes.h"
#include "host/output/escape.h"

namespace host {
namespace {

scaler::Error Usage(const std::string& message) {
  return scaler::Error(ExitCode::kUsage, message);
}

}  // namespace

void ParseCommandLine(int argc, const char* const* argv, const CommandLine& line) {
  bool options_done = false;  // after "--", or the first operand where that ends them
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
      continue;
    }
    if (options_done || !arg.starts_with("-") || arg == "-") {
      if (const std::string refused = line.operand(arg); !refused.empty()) throw Usage(refused);
      options_done = options_done || line.options_end_at_operand;
      continue;
    }
    if (arg == "-h") arg = "--help";
    std::string_view value;
    bool has_value = false;
    // Splits at the first '=' only: "--a=b=c" gives the name "--a" and the value "b=c". "--a=" has
    // a value, the empty one, so the next argument is not taken for it.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const std::optional<FoundOption> option = arg.starts_with("--") ? line.find(arg) : std::nullopt;
    if (!option) throw Usage("unknown option " + Quoted(argv[i]));
    if (!option->argument && has_value) throw Usage("option " + Quoted(arg) + " takes no value");
    if (option->argument && !has_value) {
      if (i + 1 >= argc) throw Usage("option " + Quoted(arg) + " needs a value");
      // The next argument is taken whatever it looks like, even "--" or another option's name, and
      // the loop then skips it.
      value = argv[++i];
    }
    if (const std::string why = option->set(value); !why.empty()) {
      // A flag has no value to name.
      if (!option->argument) throw Usage(std::string(arg) + ": " + why);
      throw Usage("bad value " + Quoted(value) + " for " + std::string(arg) + ": " + why);
    }
  }
}

int ReportUsageError(std::string_view name, std::string_view message) {
  const std::string program(name);
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), Escaped(message).c_str(),
               program.c_str());
  return ToInt(ExitCode::kUsage);
}

std::string ProgramVersion(std::string_view name) {
  return std::string(name) + " (scaler-demos) " SCALER_VERSION
                             "\n"
                             "Copyright the scaler-demos authors. Licence GPL-3.0-or-later:\n"
                             "<https://www.gnu.org/licenses/gpl-3.0.html>. There is NO WARRANTY.\n";
}

int WriteStandardOutput(std::string_view name, std::string_view text) {
  // Cleared so that an error left by an earlier call is not reported as the reason.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Buffered text may fail only when flushed, so a full fwrite alone does not prove success.
  if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return ToInt(ExitCode::kOk);
  const int error = errno != 0 ? errno : EIO;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", std::string(name).c_str(),
               std::strerror(error));
  return ToInt(ExitCode::kIoError);
}

}  // namespace host
