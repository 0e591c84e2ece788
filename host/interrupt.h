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

// Ends the program with "^C" and kBreak if an interrupt was requested.
void HonourInterrupt();

}  // namespace host
