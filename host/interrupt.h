// SIGINT and SIGTERM end the program at once, as Ctrl-Break would at its
// next key read: the host notices at its next call from the machine, writes
// "^C" and ends with exit code 255, so that files are closed and the
// terminal is left as it was.
#pragma once

namespace host {

void InstallInterruptHandlers();
bool InterruptRequested();
void RequestInterrupt();
void ClearInterrupt();

// Ends the program with "^C" and 255 if an interrupt was requested.
void HonourInterrupt();

}  // namespace host
