// The break and pause requests. The keyboard watcher and the signal handlers
// only set or clear the flags; the run acts on them in checkBreak, which is
// made before every step and costs two atomic loads when nothing is pending.
//
// A break must also end a run whose thread is blocked in a call (a write to
// a pipe nobody drains, the opening of a FIFO with no other end). Signal
// handlers are installed without SA_RESTART, so a signal interrupts the call
// it arrives in. The courier, a thread of its own, interrupts the run's
// thread every few milliseconds as long as a break stays pending (with
// kWakeSignal on POSIX; on Windows it cancels the thread's blocked call),
// which covers a break typed at the keyboard and a call that began just
// after the signal. An interrupted call is made again while the break is
// young, so that a write to a reader that is only slow completes and the
// listings keep their lines whole; once the break has waited a fifth of a
// second, the call is given up and the step ends as the break
// (break_machine.hpp).
#pragma once

#include <atomic>

namespace drvlib {

inline std::atomic<bool> breakPending{false};
inline std::atomic<bool> pausePending{false};
// Set by SIGTERM and SIGHUP: the run ends like a break, but nothing waits
// for a key afterwards.
inline std::atomic<bool> terminatePending{false};

// Thrown out of checkBreak when a break was requested; caught once at the top
// of the run.
struct BreakRun {};

// Waits while the run is paused; returns early when termination is asked for.
void waitWhilePaused();

inline void checkBreak() {
  if (pausePending.load(std::memory_order_acquire)) [[unlikely]] {
    waitWhilePaused();
  }
  if (breakPending.load(std::memory_order_acquire)) [[unlikely]] {
    if (breakPending.exchange(false)) throw BreakRun{};
  }
}

// For a call that a signal interrupted, or that a signal cut short: ends
// the step as a break when the call is to be given up (the interruption is
// then no failure of its own), and returns when the call is to be made
// again or its result taken.
void breakIfGivenUp();

// True when a call that a signal interrupted is not made again: a break has
// been pending for longer than a blocked call may hold it.
bool interruptedCallGivenUp() noexcept;

// Set once breakIfGivenUp has given a call up: a file may have lost what
// that call was to write, so a run that ends so never counts as complete.
inline std::atomic<bool> callGivenUp{false};

// A break from another thread (the keyboard watcher); also safe in a signal
// handler.
void requestBreak() noexcept;

// Starts the courier for the calling thread, the one that runs the steps;
// stopBreakCourier ends it before the program exits.
void startBreakCourier();
void stopBreakCourier();

// The run is ending: the files are closed and the end is shown. After a break
// (`cutShort`) a call still blocked a moment later is given up, so that the
// end comes within a second of the break; a break requested while the run
// ends does the same. A repeated call keeps the earliest limit.
void endingBegins(bool cutShort);
// The key prompt waits for as long as the user takes: no call is given up
// any more.
void endingWaitsForKey();

}  // namespace drvlib
