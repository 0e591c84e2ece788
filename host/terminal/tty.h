// The terminal the program runs in: raw mode, the alternate screen, a
// non-blocking way to write to it, and the promise to give it back as it
// was (main screen, cursor, colours, line mode) at every ending: normal,
// through an exception, exit(), and the signals that end the process (a
// crash signal restores and is raised again), and around a stop (Ctrl-Z,
// SIGTSTP). Only one may be open.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include <termios.h>

#include "host/terminal/layout.h"

namespace host {

class Tty {
 public:
  // Takes over standard input and output; throws scaler::Error
  // (ExitCode::kUsage) when they are not a terminal.
  static std::unique_ptr<Tty> Open();
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Raw mode and the alternate screen (cursor hidden, no autowrap). `leave`
  // is written before the usual restoring sequence when giving it back.
  void Enter(std::string_view leave);
  // Gives the terminal back now (idempotent).
  void Restore();
  // `answers` answers to status requests are on their way, and where
  // `attributes`, the answer to the device attributes request: when giving
  // the terminal back (at every ending, a crash too, and a stop), wait `ms`
  // at most for them, so that they reach us and not the shell. Nothing is
  // asked then.
  void AwaitAnswers(int answers, bool attributes, int ms);
  bool entered() const;

  // Job control. StopAsked: SIGTSTP came (reading clears it). Stop gives
  // the terminal back, stops the process as SIGTSTP does, and once continued takes the
  // terminal again. Continued: SIGCONT came (reading clears it): the
  // terminal may have been changed meanwhile, and TakeAgain takes it again.
  static bool StopAsked();
  void Stop();
  static bool Continued();
  void TakeAgain();
  // `c` is the key that stops a program on this terminal (Ctrl-Z).
  bool IsStopKey(char c) const;

  TermSize Size() const;
  // Set by SIGWINCH; reading clears it.
  static bool Resized();

  int input_fd() const { return 0; }
  int output_fd() const { return out_fd_; }
  // Writes what the terminal takes now; the bytes written (never blocks
  // for long: the output is non-blocking where it could be made so).
  size_t WriteSome(std::string_view bytes);
  // A write failed for good (the terminal has gone).
  bool broken() const { return broken_; }
  // Writes all, waiting at most `ms` for the terminal to take it.
  bool WriteAll(std::string_view bytes, int ms);
  enum class Read { kData, kNothing, kEnd, kFailed };
  // Reads what has arrived (appends at most 4 KB): kNothing when there is
  // nothing yet, kEnd at the end of input (the terminal hung up), kFailed
  // when it cannot be read (errno tells why).
  Read ReadSome(std::string& into);

 private:
  explicit Tty(int out_fd) : out_fd_(out_fd) {}
  int out_fd_;
  bool broken_ = false;
};

}  // namespace host
