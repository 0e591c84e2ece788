// SIGINT, SIGTERM and SIGHUP (a closed terminal) end the program at once,
// as Ctrl-Break would at its next key read: the host notices at its next
// call from the machine, or within a fraction of a second wherever it waits
// (key wait, timer wait, the window's pacing), writes "^C" and ends with
// ExitCode::kBreak, so that every output is finished whole and the terminal is
// left as it was. SIGPIPE is ignored: a write to a closed pipe fails, and
// the output that made it reports the failure (ExitCode::kIoError). A signal
// that was ignored when the program started (nohup) stays ignored. From
// the first interrupt on, an output that takes nothing is given up after a
// short deadline (host/output/write_deadline.h), and the run still ends kBreak.
#pragma once

namespace host {

void InstallInterruptHandlers();
bool InterruptRequested();
void RequestInterrupt();
void ClearInterrupt();

// A wait that blocks without a time limit must not miss a signal that
// came after it looked at the flags and before it blocked. WakeFd() is the
// read end of a pipe to poll beside what the wait waits for: every handler
// of the host (these, the terminal's SIGWINCH, SIGTSTP, SIGCONT) writes a
// byte to it with WakeWaits() (async-signal-safe). A wait drains it with
// DrainWakes() before it looks at the flags, so that a signal after the
// look leaves a byte that ends the poll at once. -1 where there is none.
int WakeFd();
void WakeWaits();
void DrainWakes();

// Ends the program with "^C" and kBreak if an interrupt was requested.
void HonourInterrupt();

}  // namespace host
