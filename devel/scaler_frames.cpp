// scaler-frames: runs a program of the emulated PC headless with a script
// of keys and checks what it showed against an expected file
// (frame_check.h), or writes that file. Its exit codes are the table's
// (host/exit_codes.h): the run matches, it does not, a usage error, an
// input it cannot read, a run that could not be made.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devel/frame_check.h"
#include "host/exit_codes.h"

namespace {

namespace fs = std::filesystem;

using host::ExitCode;
using host::ToInt;

constexpr const char* kUsage =
    "Usage: scaler-frames [OPTIONS] PROGRAM [HOST OPTIONS...]\n"
    "Runs PROGRAM headless with the keys of a script (--video headless --keys ...\n"
    "--capture ...) and checks its exit code and frames against an expected file.\n"
    "\n"
    "  --keys FILE      the key script (default: keys.txt in the working folder);\n"
    "                   '#' starts a comment, lines are joined\n"
    "  --expect FILE    the expected file: 'exit N', 'frames N' and frame lines\n"
    "                   'FRAME CLOCK MODE DIGEST|PICTURE' (pictures beside FILE)\n"
    "  --print          write the expected file of this run to standard output\n"
    "  --capture DIR    keep the frames in DIR (default: a temporary folder)\n"
    "  --timeout S      end a run that takes longer than S seconds (default 60)\n"
    "  -h, --help       this text\n"
    "\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "scaler-frames: %s\nTry 'scaler-frames --help'.\n", message.c_str());
  return ToInt(ExitCode::kUsage);
}

// A failure that is not the user's words: one line and `code`.
int Fail(const std::string& message, ExitCode code) {
  std::fprintf(stderr, "scaler-frames: %s\n", message.c_str());
  return ToInt(code);
}

std::string ReadText(const fs::path& path, bool& ok) {
  std::ifstream in(path);
  ok = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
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

}  // namespace

int main(int argc, char** argv) {
  fs::path keys = "keys.txt", expect, capture;
  bool print = false;
  int timeout_s = 60;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "-h" || option == "--help") {
      std::fputs((kUsage + host::ExitCodeHelp(host::kScalerFrames)).c_str(), stdout);
      return ToInt(ExitCode::kOk);
    }
    if (option == "--print") {
      print = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(option + " needs a value");
    const std::string value = argv[++i];
    if (option == "--keys") {
      keys = value;
    } else if (option == "--expect") {
      expect = value;
    } else if (option == "--capture") {
      capture = value;
    } else if (option == "--timeout") {
      timeout_s = std::atoi(value.c_str());
      if (timeout_s <= 0) return Usage("bad --timeout '" + value + "'");
    } else {
      return Usage("unknown option '" + option + "'");
    }
  }
  if (i >= argc) return Usage("no program given");
  if (expect.empty() && !print) return Usage("give --expect FILE or --print");

  bool ok = false;
  const std::string script = ScriptOf(ReadText(keys, ok));
  if (!ok) return Fail("cannot read the key script " + keys.string(), ExitCode::kNoInput);
  frame_check::Expectations expected;
  if (!expect.empty()) {
    const std::string text = ReadText(expect, ok);
    if (!ok) return Fail("cannot read " + expect.string(), ExitCode::kNoInput);
    try {
      expected = frame_check::ParseExpectations(text);
    } catch (const scaler::Error& e) {
      return Fail(expect.string() + ": " + e.message(), e.exit_code());
    }
  }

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
  std::string program = argv[i];
  if (program.find('/') == std::string::npos) program = "./" + program;
  std::vector<std::string> run{program, "--video",   "headless",      "--keys",
                               script,  "--capture", capture.string()};
  for (int k = i + 1; k < argc; ++k) run.push_back(argv[k]);
  const int code = Run(run, timeout_s);

  ExitCode result = ExitCode::kOk;
  if (code < 0) {
    result = ExitCode::kRunFailed;
  } else {
    const std::vector<frame_check::CapturedFrame> frames = frame_check::ReadCapture(capture);
    try {
      if (print) std::fputs(frame_check::Describe(code, frames).c_str(), stdout);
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
