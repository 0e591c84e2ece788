// The one error type of everything outside the emulated PC (whose run-time
// errors are the program's own): a one-line message for the user and the
// exit code it ends a program or a tool with. The conversion throws it
// ("truncated PNG data"), the host ("cannot write 'f.gif': No space left on
// device"), the tools; it sits here, the lowest layer all of them include.
// The exit codes are named once here; host/exit_codes.h gives their meanings.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace scaler {

enum class ExitCode : int {
  kOk = 0,             // the program's end; the tool did what it was asked
  kFailure = 1,        // no other kind (pcxtool: nothing to uninstall); scaler-frames: a difference
  kRunFailed = 2,      // scaler-frames: the program could not be run
  kUsage = 64,         // a bad option or argument, or no screen to show it on
  kNoInput = 66,       // an input (a PICTURE) cannot be read or converted
  kCannotCreate = 73,  // an output (a capture, a recording) cannot be created
  kIoError = 74,       // writing an output fails (a full disk, a closed pipe)
  kKeysRanOut = 124,   // headless: the keyboard script ran out
  kCannotExec = 127,   // a program that could not be started, as a shell says
  kBreak = 255,        // Ctrl-Break, SIGINT, SIGTERM, SIGHUP
};

constexpr int ToInt(ExitCode code) {
  return static_cast<int>(code);
}

class Error : public std::runtime_error {
 public:
  Error(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // A file's failure: the file as shown to the user, and the system's errno.
  Error(ExitCode code, const std::string& message, std::filesystem::path path, int system_error)
      : std::runtime_error(message),
        code_(code),
        path_(std::move(path)),
        system_error_(system_error) {}

  std::string message() const { return what(); }
  ExitCode exit_code() const { return code_; }
  const std::filesystem::path& path() const { return path_; }  // or empty
  int system_error() const { return system_error_; }           // errno, or 0

 private:
  ExitCode code_;
  std::filesystem::path path_;
  int system_error_ = 0;
};

}  // namespace scaler
