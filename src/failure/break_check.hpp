// The break and pause requests. The keyboard watcher and the signal handlers
// only set or clear the two flags; the run acts on them in checkBreak, which
// is made before every step and costs two atomic loads when nothing is
// pending.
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

}  // namespace drvlib
