// What a running process is doing, as Linux shows it in /proc: the call
// its main thread is blocked in, and whether it has a handler for a
// signal. Tests wait on these states rather than for a fixed time.
#pragma once

#include <sys/types.h>

#include <optional>

namespace drvlib::testkit {

// The number of the system call the main thread of `pid` is blocked in;
// nothing while it runs, or when the process is gone.
std::optional<long> blockedCall(pid_t pid);

// The main thread of `pid` waits in poll or ppoll.
bool blockedInPoll(pid_t pid);

// `pid` has a handler installed for `signal`.
bool catchesSignal(pid_t pid, int signal);

}  // namespace drvlib::testkit
