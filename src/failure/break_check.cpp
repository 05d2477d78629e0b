#include "failure/break_check.hpp"

#include <time.h>

namespace drvlib {

void waitWhilePaused() {
  // The watcher clears the flag when a key ends the pause; a signal handler
  // may only set flags, so the wait polls instead of blocking on a condition.
  const timespec tick{0, 10'000'000};
  while (pausePending.load(std::memory_order_acquire) &&
         !terminatePending.load(std::memory_order_acquire)) {
    nanosleep(&tick, nullptr);
  }
}

}  // namespace drvlib
