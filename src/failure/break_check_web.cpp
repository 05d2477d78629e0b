// The break as WebAssembly: nothing here requests one. Node ends the process
// on its signals and the page ends its worker, so there is no courier, no
// pause and no call that waits for a break; the flags stay as the shared
// rules read them.
#include "failure/break_check.hpp"

namespace drvlib {

void waitWhilePaused() { pausePending.store(false); }

bool interruptedCallGivenUp() noexcept { return breakPending.load(); }

void breakIfGivenUp() {
  if (breakPending.exchange(false)) {
    callGivenUp.store(true);
    throw BreakRun{};
  }
}

void requestBreak() noexcept { breakPending.store(true); }

void startBreakCourier() {}

void stopBreakCourier() {}

void endingBegins(bool) {}

void endingWaitsForKey() { breakPending.store(false); }

}  // namespace drvlib
