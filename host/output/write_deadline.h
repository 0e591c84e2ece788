// How long an ending waits on an output that takes nothing.
//
// While the run goes on, a write into a pipe or FIFO whose reader is slow
// waits for it, as any writer into a pipe does. Once the run is ending on
// a signal (or a closed window), that wait is bounded: BeginWriteDeadline()
// sets a deadline kWriteGrace ahead, and a write that has made no progress
// by then gives up with a scaler::Error, so that the recording is abandoned
// (a temporary removed, a stream cut) and the program ends instead of
// hanging in the write, or in a wait for the thread that makes it.
#pragma once

#include <chrono>

namespace host {

inline constexpr std::chrono::milliseconds kWriteGrace{2000};

// Async-signal-safe. The first call after ClearWriteDeadline() counts.
void BeginWriteDeadline();
bool WriteDeadlineBegun();
// True once the deadline has passed (false before it began).
bool WriteDeadlinePassed();
void ClearWriteDeadline();

// Waits until `fd` (made O_NONBLOCK) takes more, in slices that look at the
// deadline. Returns false when the deadline passed first.
bool WaitWritable(int fd);

}  // namespace host
