// A command line read against tables of options (option_table.h), the one
// way every program and every tool reads its own: "--NAME VALUE" or
// "--NAME=VALUE", "-h" for "--help", "--" ends the options, and "-" is an
// operand. A usage error is scaler::Error with ExitCode::kUsage, shown as
// one line and a hint; --help and --version go to standard output, and a
// failure to write them is ExitCode::kIoError.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/option_table.h"
#include "tools/convert/error.h"

namespace host {

// An option of the command line as the parser sees it: whether it takes a
// value, and what takes the value (why it is bad, or nothing).
struct FoundOption {
  const char* argument;  // null for a flag
  std::function<std::string(std::string_view value)> set;
};

struct CommandLine {
  // The option called `name` ("--fps"), or nothing when there is none.
  std::function<std::optional<FoundOption>(std::string_view name)> find;
  // Takes an operand (an argument that is no option): the whole message
  // that refuses it, or nothing.
  std::function<std::string(std::string_view operand)> operand;
  // The first operand ends the options: it and every argument after it are
  // operands (a tool that runs another program with that one's options).
  bool options_end_at_operand = false;
};

// Reads argv[1] .. argv[argc - 1] by `line`, in order; throws scaler::Error
// (ExitCode::kUsage) at the first argument it refuses: "unknown option
// '--x'", "option '--fps' needs a value", "bad value 'x' for --fps: use 0
// to 1000", or the operand's own message.
void ParseCommandLine(int argc, const char* const* argv, const CommandLine& line);

// The rows of one table, each setting `target`, as a CommandLine's `find`.
template <class Target>
std::function<std::optional<FoundOption>(std::string_view)> FindIn(
    std::span<const OptionRow<Target>> rows, Target& target) {
  return [rows, &target](std::string_view name) -> std::optional<FoundOption> {
    for (const OptionRow<Target>& row : rows)
      if (name == row.name)
        return FoundOption{row.argument, [&row, &target](std::string_view value) {
                             return row.set(value, target);
                           }};
    return std::nullopt;
  };
}

// The --help lines of every row of `rows`, in their order.
template <class Target>
std::string OptionsHelp(std::span<const OptionRow<Target>> rows) {
  std::string text;
  for (const OptionRow<Target>& row : rows) text += OptionHelp(row);
  return text;
}

// "NAME: MESSAGE" (control characters escaped) and "Try 'NAME --help'." on
// standard error; returns ExitCode::kUsage.
int ReportUsageError(std::string_view name, std::string_view message);

// --version: the name, the version of this build and the licence.
std::string ProgramVersion(std::string_view name);

// Writes `text` to standard output and flushes it: ExitCode::kOk, or
// ExitCode::kIoError with a line on standard error naming why.
int WriteStandardOutput(std::string_view name, std::string_view text);

}  // namespace host
