// A built program on the slave side of a pseudo-terminal, the test being
// the terminal: what the program writes, keys typed into it, a resize, a
// hang-up, a terminal that reads slowly or not at all, and one that
// answers the program's requests as a terminal emulator does.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using PtyClock = std::chrono::steady_clock;

struct PtySetup {
  // The size the terminal reports: cells, and pixels (0 when it does not say).
  unsigned short cols = 100, rows = 40, width = 600, height = 520;
  // Run through `sh -c 'exec "$0" "$@" SUFFIX'` (a redirection) when set.
  std::string shell_suffix;
  // The environment beyond TERM=xterm-256color and COLORTERM=truecolor:
  // each name set to its value, or unset where the value is empty.
  std::vector<std::pair<std::string, std::string>> env;
  // The terminal stays open on the side the program has (as the shell
  // holds it), so that what reaches it after the program has ended is
  // there to be read (LeftForShell).
  bool hold_terminal = false;
};

// `program`: one of the build's programs, or a command by its absolute path.
class PtyProgram {
 public:
  PtyProgram(const std::string& program, const std::vector<std::string>& args,
             const PtySetup& setup = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const std::string& out() const { return out_; }
  const termios& before() const { return before_; }

  // Answer the device status (CSI 5 n) and attributes (CSI c) requests
  // while reading, the latter as `attributes` (xterm as a VT340 by default).
  // Status answers are sent `delay` after the request was read, as a
  // terminal busy drawing would.
  void AnswerRequests(std::string attributes = "\x1b[?63;1;2;4;6;9;15;22c",
                      PtyClock::duration delay = {}) {
    attributes_ = std::move(attributes);
    delay_ = delay;
  }
  // Answer kitty's graphics query (a=q) OK, as kitty does.
  void AnswerKittyQuery() { kitty_ = true; }
  // Send each answer byte by byte, `gap` apart, as a slow link may.
  void SplitAnswers(PtyClock::duration gap) { gap_ = gap; }
  // Status requests read, and answers sent, so far.
  int requests() const { return requests_; }
  int answers() const { return answers_; }

  // Reads what the program writes until `done` holds or `limit` passes.
  template <class Done>
  bool ReadUntil(Done done, PtyClock::duration limit = std::chrono::seconds(10)) {
    const PtyClock::time_point end = PtyClock::now() + limit;
    while (!done()) {
      if (PtyClock::now() > end) return false;
      if (!ReadOnce(20) && Exited()) return done();
    }
    return true;
  }
  bool Shows(const std::string& text) {
    return ReadUntil([&] { return out_.find(text) != std::string::npos; });
  }
  void Type(const std::string& bytes);
  // Writes `bytes` while reading what the program writes, for more than the
  // pty holds (a few KB each way).
  void TypeWhileReading(const std::string& bytes);
  // Reads what is there now, without waiting.
  void ReadAvailable() {
    while (ReadOnce(0)) {
    }
  }
  // The terminal's new size (the program gets SIGWINCH).
  void Resize(unsigned short cols, unsigned short rows);
  // Forgets what was read so far.
  void Forget() {
    out_.clear();
    answered_ = 0;
  }
  // The connection drops: the terminal's side closes.
  void HangUp();
  // The exit code, within `limit`, without reading.
  std::optional<int> ExitWithin(PtyClock::duration limit);
  // Reads for `seconds` at most `rate` bytes a second, as a slow
  // connection would take them.
  void ReadSlowly(double seconds, double rate);
  // The exit code (128 + the signal for a signal), within 10 s of reading.
  std::optional<int> Exit();
  // The terminal's line settings now.
  termios Now() const;
  // What reached the terminal's input and nobody read: what the shell
  // would read next (with PtySetup::hold_terminal).
  std::string LeftForShell();
  // The largest resident size of the program, once it has ended.
  long max_rss_kb() const { return max_rss_kb_; }

 private:
  // One read of what is there within `ms`; false when nothing came.
  bool ReadOnce(int ms);
  bool Exited();
  void Answer();
  void SendAnswer(const std::string& bytes);

  int master_ = -1;
  int held_ = -1;  // the program's side, with PtySetup::hold_terminal
  pid_t pid_ = -1;
  std::string out_;
  size_t answered_ = 0;  // requests before this are answered
  termios before_{};
  std::optional<int> code_;
  std::optional<std::string> attributes_;
  PtyClock::duration delay_{}, gap_{};
  bool kitty_ = false;
  std::vector<PtyClock::time_point> due_;  // status answers not sent yet
  int requests_ = 0, answers_ = 0;
  void SendDue();
  long max_rss_kb_ = 0;
};

}  // namespace testing_support
