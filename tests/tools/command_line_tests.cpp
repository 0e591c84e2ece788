// What every program and every tool (pcxtool, scaler-frames) answer to the
// first things a user types: -h, --help and --version, also into a full
// device, and a usage error whose value holds control characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using testing_support::RunCommand;

// The second test takes kCommands[0] as its sample demo, so stretch1 stays first. The paths are
// joined by literal concatenation, which needs SCALER_BIN_DIR to be a string literal.
const std::vector<std::string> kCommands = {SCALER_BIN_DIR "/stretch1", SCALER_BIN_DIR "/stretch2",
                                            SCALER_BIN_DIR "/stretch3", PCXTOOL,
                                            SCALER_BIN_DIR "/scaler-frames"};

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name comes back whole.
std::string Name(const std::string& command) {
  return command.substr(command.rfind('/') + 1);
}

TEST(CommandLine, HelpAndVersionOfEveryProgram) {
  const struct {
    const char* option;
    std::vector<std::string> says;  // besides the program's name
  } cases[] = {
      {"-h", {"usage", "Exit", "64"}},
      {"--help", {"usage", "Exit", "74"}},
      {"--version", {"1.0.0", "GPL-3.0-or-later"}},
  };
  for (const std::string& command : kCommands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(command + " " + c.option);
      const auto r = RunCommand({command, c.option});
      EXPECT_EQ(r.exit_code, 0) << r.err;
      // Help that was asked for is output, not an error: it goes to standard output and leaves
      // standard error empty.
      EXPECT_TRUE(r.err.empty()) << r.err;
      EXPECT_NE(r.out.find(Name(command)), std::string::npos) << r.out;
      for (const std::string& word : c.says)
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " in\n" << r.out;
      // Only the demos have keys and a picture to explain, and only in their help. The std::string
      // makes != compare the text, not two pointers.
      if (command.starts_with(SCALER_BIN_DIR "/stretch") && c.option != std::string("--version")) {
        for (const char* word : {"PICTURE", "F11", "F12", "Ctrl+Pause", "Ctrl-C", "124"})
          EXPECT_NE(r.out.find(word), std::string::npos) << word;
      }

      // Into a full device: the text is lost, and the exit code says so.
      const auto full =
          RunCommand({"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh", command, c.option});
      // exec puts the program in the shell's place, so 74 is its own exit code. The lone "sh"
      // fills $0, which leaves the command and its option as "$@".
      EXPECT_EQ(full.exit_code, 74);
      EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
      // One newline means one line of message: the failed write is reported once.
      EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    }
  }
}

TEST(CommandLine, ControlCharactersInAMessageAreEscaped) {
  const struct {
    std::string command;
    std::vector<std::string> args;
    // The value as the message must quote it: a backslash and a letter in place of the control
    // character, within single quotes.
    const char* shown;
  } cases[] = {
      {kCommands[0], {"--keys", "enter\r"}, "'enter\\r'"},
      {kCommands[0], {"--fps", "7\x1b[2J"}, "'7\\e[2J'"},
      {kCommands[0], {"--bogus\nline"}, "'--bogus\\nline'"},
      {PCXTOOL, {"convert", "--bogus\nline"}, "'--bogus\\nline'"},
      {PCXTOOL, {"install", "a.png", "stretch1", "--drive", "C=\x1b[2J"}, "'C=\\e[2J'"},
      {SCALER_BIN_DIR "/scaler-frames", {"--timeout", "7\r"}, "'7\\r'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<std::string> argv = {c.command};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = RunCommand(argv);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    // A raw carriage return or escape would let the value overwrite the message or drive the
    // terminal it is printed on.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    // The message is one line and the hint another. A newline let through from "--bogus\nline"
    // would make it three.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // and "Try ..."
  }
}

}  // namespace
