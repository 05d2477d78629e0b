#include "breaks/break_machine.hpp"

#include <algorithm>

#include "breaks/break_check.hpp"

namespace drvlib {

void BreakMachine::request() noexcept {
  const std::int64_t now = hooks_.nowNs();
  if (!flags_.breakPending.load()) breakRequestedAt_.store(now);
  flags_.breakPending.store(true);
  // A break while the run ends gives its blocked calls up a moment later;
  // the key prompt has none.
  const std::int64_t limit = endingLimit_.load();
  if (limit != 0 && limit != kKeyWait && now + kGraceNs < limit) {
    endingLimit_.store(now + kGraceNs);
  }
  hooks_.wakeCourier();
}

bool BreakMachine::interruptedCallGivenUp() const noexcept {
  return flags_.breakPending.load() &&
         hooks_.nowNs() - breakRequestedAt_.load() >= kGraceNs;
}

void BreakMachine::breakIfGivenUp() {
  if (interruptedCallGivenUp() && flags_.breakPending.exchange(false)) {
    flags_.callGivenUp.store(true);
    throw BreakRun{};
  }
}

void BreakMachine::endingBegins(bool cutShort) {
  // After a break, the end's own calls get a grace of their own, from the
  // break or from now, whichever is later.
  std::int64_t limit = kNoLimit;
  if (cutShort || flags_.breakPending.load()) {
    limit = std::max(hooks_.nowNs(), breakRequestedAt_.load()) + kGraceNs;
  }
  std::int64_t current = endingLimit_.load();
  while ((current == 0 || (current != kKeyWait && limit < current)) &&
         !endingLimit_.compare_exchange_weak(current, limit)) {
  }
  if (isLimit(limit)) hooks_.wakeCourier();
}

void BreakMachine::endingWaitsForKey() {
  endingLimit_.store(kKeyWait);
  flags_.breakPending.store(false);
}

void BreakMachine::waitWhilePaused() {
  // The watcher clears the flag when a key ends the pause.
  while (flags_.pausePending.load(std::memory_order_acquire) &&
         !flags_.terminatePending.load(std::memory_order_acquire)) {
    hooks_.pauseTick();
  }
}

void BreakMachine::runCourier() {
  for (;;) {
    if (!hooks_.waitForWake(courierTimeoutMs())) return;
    if (courierStops_.load()) return;
    if (courierRound()) hooks_.interruptRunThread();
  }
}

int BreakMachine::courierTimeoutMs() const noexcept {
  const std::int64_t limit = endingLimit_.load();
  if (limit == kKeyWait) return -1;
  const bool pending = flags_.breakPending.load();
  if (pending) return kRepeatMs;
  if (!isLimit(limit)) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(
      (limit - hooks_.nowNs()) / 1'000'000, 0, kRepeatMs));
}

bool BreakMachine::courierRound() noexcept {
  const std::int64_t current = endingLimit_.load();
  if (current == kKeyWait) return false;
  if (isLimit(current) && hooks_.nowNs() >= current) {
    // The end may wait no longer: every blocked call is given up.
    breakRequestedAt_.store(1);
    flags_.breakPending.store(true);
  }
  return flags_.breakPending.load();
}

}  // namespace drvlib
