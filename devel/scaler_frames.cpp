// scaler-frames: runs a program of the emulated PC headless with a script
// of keys and checks what it showed against an expected file
// (frame_check.h), or writes that file. Its exit codes are the table's
// (host/exit_codes.h): the run matches, it does not, a usage error, an
// input it cannot read, a run that could not be made.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devel/frame_check.h"
#include "host/command_line.h"
#include "host/exit_codes.h"
#include "host/output/output_file.h"
#include "host/output/standard_streams.h"

namespace {

namespace fs = std::filesystem;

using host::ExitCode;
using host::ToInt;

// What the command line asks for.
struct Settings {
  fs::path keys = "keys.txt", expect, capture;
  bool print = false;
  int timeout_s = 60;
  bool help = false;
  bool version = false;
  std::vector<std::string> run;  // PROGRAM and the host options after it
};

using Option = host::OptionRow<Settings>;

std::string SetPath(std::string_view value, fs::path& path) {
  if (value.empty()) return "empty path";
  path = std::string(value);
  return {};
}

// The options, in --help order.
std::span<const Option> Options() {
  static const Option kRows[] = {
      {"--keys", "FILE",
       "the key script (default: keys.txt in the working folder);\n"
       "                      '#' starts a comment, lines are joined",
       [](std::string_view value, Settings& s) { return SetPath(value, s.keys); }},
      {"--expect", "FILE",
       "the expected file: 'exit N', 'frames N' and frame lines\n"
       "                      'FRAME CLOCK MODE DIGEST|PICTURE' (pictures beside FILE)",
       [](std::string_view value, Settings& s) { return SetPath(value, s.expect); }},
      {"--print", nullptr, "write the expected file of this run to standard output",
       host::SetFlag<&Settings::print>},
      {"--capture", "DIR", "keep the frames in DIR (default: a temporary folder)",
       [](std::string_view value, Settings& s) { return SetPath(value, s.capture); }},
      {"--timeout", "S", "end a run that takes longer than S seconds (default 60)",
       [](std::string_view value, Settings& s) -> std::string {
         return host::ParseNumber(value, s.timeout_s, 1, 1'000'000) ? "" : "use 1 to 1000000";
       }},
      {"--help", nullptr, "this text (also -h)", host::SetFlag<&Settings::help>},
      {"--version", nullptr, "scaler-frames' version and licence",
       host::SetFlag<&Settings::version>},
  };
  return kRows;
}

std::string UsageText() {
  return "Usage: scaler-frames [OPTIONS] PROGRAM [HOST OPTIONS...]\n"
         "Runs PROGRAM headless with the keys of a script (--video headless --keys ...\n"
         "--capture ...) and checks its exit code and frames against an expected file.\n"
         "Its options come before PROGRAM; every argument after it is PROGRAM's.\n"
         "\n" +
         host::OptionsHelp(Options()) + "\n" + host::ExitCodeHelp(host::kScalerFrames);
}

// The command line; throws scaler::Error (ExitCode::kUsage). With --help or
// --version, the rest is not checked.
Settings Parse(int argc, const char* const* argv) {
  Settings settings;
  host::CommandLine line;
  line.find = host::FindIn(Options(), settings);
  line.operand = [&settings](std::string_view arg) {
    settings.run.emplace_back(arg);
    return std::string();
  };
  line.options_end_at_operand = true;
  host::ParseCommandLine(argc, argv, line);
  if (settings.help || settings.version) return settings;
  if (settings.run.empty()) throw scaler::Error(ExitCode::kUsage, "no program given");
  if (settings.expect.empty() && !settings.print)
    throw scaler::Error(ExitCode::kUsage, "give --expect FILE or --print");
  return settings;
}

// A failure that is not the user's words: one line and `code`.
int Fail(const std::string& message, ExitCode code) {
  std::fprintf(stderr, "scaler-frames: %s\n", message.c_str());
  return ToInt(code);
}

// The text of the file `path` (a pipe too: `--keys <(...)`); throws
// scaler::Error (ExitCode::kNoInput) naming it as `what`.
std::string ReadText(const fs::path& path, const std::string& what) {
  const auto fail = [&](int error) {
    return scaler::Error(ExitCode::kNoInput, "cannot read " + what + host::QuotePath(path) + ": " +
                                                 std::strerror(error));
  };
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw fail(EISDIR);
  errno = 0;
  std::ifstream in(path);
  if (!in) throw fail(errno != 0 ? errno : ENOENT);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw fail(EIO);
  return text.str();
}

// The script as one line: comments dropped, lines joined with blanks.
std::string ScriptOf(const std::string& text) {
  std::istringstream lines(text);
  std::string script, line;
  while (std::getline(lines, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    script += line + " ";
  }
  return script;
}

// Runs argv with its standard output into standard error, so that ours
// holds only what --print writes; its exit code, 128 + the signal that
// ended it, or -1 when it could not be started or ran out of time.
int Run(const std::vector<std::string>& argv, int timeout_s) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execv(args[0], args.data());
    std::fprintf(stderr, "scaler-frames: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(ToInt(ExitCode::kCannotExec));
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status))
        return WEXITSTATUS(status) == ToInt(ExitCode::kCannotExec) ? -1 : WEXITSTATUS(status);
      return 128 + WTERMSIG(status);
    }
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      std::fprintf(stderr, "scaler-frames: %s took longer than %d s\n", argv[0].c_str(), timeout_s);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int Main(int argc, char** argv) {
  const Settings settings = Parse(argc, argv);
  if (settings.help) return host::WriteStandardOutput("scaler-frames", UsageText());
  if (settings.version)
    return host::WriteStandardOutput("scaler-frames", host::ProgramVersion("scaler-frames"));
  const std::string script = ScriptOf(ReadText(settings.keys, "the key script "));
  const fs::path& expect = settings.expect;
  frame_check::Expectations expected;
  if (!expect.empty()) {
    const std::string text = ReadText(expect, "");
    try {
      expected = frame_check::ParseExpectations(text);
    } catch (const scaler::Error& e) {
      return Fail(expect.string() + ": " + e.message(), e.exit_code());
    }
  }

  fs::path capture = settings.capture;
  fs::path scratch;
  if (capture.empty()) {
    std::string pattern = (fs::temp_directory_path() / "scaler-frames-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      return Fail("cannot make a temporary folder", ExitCode::kCannotCreate);
    scratch = pattern;
    capture = scratch / "frames";
  }
  // A program given by a bare name is the one in the working folder, not
  // one looked up in PATH.
  std::string program = settings.run[0];
  if (program.find('/') == std::string::npos) program = "./" + program;
  std::vector<std::string> run{program, "--video",   "headless",      "--keys",
                               script,  "--capture", capture.string()};
  run.insert(run.end(), settings.run.begin() + 1, settings.run.end());
  const int code = Run(run, settings.timeout_s);

  ExitCode result = ExitCode::kOk;
  if (code < 0) {
    result = ExitCode::kRunFailed;
  } else {
    const std::vector<frame_check::CapturedFrame> frames = frame_check::ReadCapture(capture);
    try {
      if (settings.print &&
          host::WriteStandardOutput("scaler-frames", frame_check::Describe(code, frames)) !=
              ToInt(ExitCode::kOk))
        result = ExitCode::kIoError;
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "scaler-frames: %s\n", e.what());
      result = ExitCode::kRunFailed;
    }
    if (!expect.empty()) {
      const auto differences =
          frame_check::Compare(expected, code, frames, fs::path(expect).parent_path());
      for (const std::string& d : differences)
        std::fprintf(stderr, "scaler-frames: %s\n", d.c_str());
      if (!differences.empty() && result == ExitCode::kOk) result = ExitCode::kFailure;
    }
  }
  if (!scratch.empty()) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
  }
  return ToInt(result);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: closed standard streams on /dev/null.
  host::PrepareStandardStreams();
  try {
    return Main(argc, argv);
  } catch (const scaler::Error& e) {
    if (e.exit_code() == ExitCode::kUsage)
      return host::ReportUsageError("scaler-frames", e.message());
    return Fail(e.message(), e.exit_code());
  }
}
