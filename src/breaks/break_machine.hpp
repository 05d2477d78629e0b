// The break's state machine, the same on every host: when a blocked call
// is made again and when it is given up, when the courier interrupts the
// run's thread, and how the run's end and its key prompt change both. A
// host gives it only its clock, the courier's sleep and wake, and the way
// to interrupt the run's thread (BreakHooks); a host with no threads and
// no signals gives a clock and hooks that do nothing, and starts no
// courier.
#pragma once

#include <atomic>
#include <cstdint>

namespace drvlib {

class BreakHooks {
 public:
  // The host's monotonic clock in nanoseconds; safe in a signal handler.
  virtual std::int64_t nowNs() const noexcept = 0;
  // Ends the courier's wait at once; safe in a signal handler, never
  // blocks, and does nothing while no courier runs.
  virtual void wakeCourier() noexcept = 0;
  // The courier's sleep: until woken, or for `timeoutMs` (-1: until woken).
  // False when the host can wait no more; the courier then ends.
  virtual bool waitForWake(int timeoutMs) = 0;
  // Interrupts the call the run's thread is blocked in, if any.
  virtual void interruptRunThread() noexcept = 0;
  // The wait of a pause between two looks at its flag: a signal handler
  // may only set flags, so the pause polls rather than blocks.
  virtual void pauseTick() = 0;

 protected:
  constexpr BreakHooks() = default;
  ~BreakHooks() = default;
};

// The flags the machine sets and clears; checkBreak reads them.
struct BreakFlags {
  std::atomic<bool>& breakPending;
  std::atomic<bool>& pausePending;
  std::atomic<bool>& terminatePending;
  std::atomic<bool>& callGivenUp;
};

class BreakMachine {
 public:
  // How often the courier interrupts the run's thread while a break stays
  // pending, and how long a blocked call may hold a break up.
  static constexpr int kRepeatMs = 50;
  static constexpr std::int64_t kGraceNs = 200'000'000;

  constexpr BreakMachine(BreakHooks& hooks, BreakFlags flags)
      : hooks_(hooks), flags_(flags) {}
  BreakMachine(const BreakMachine&) = delete;
  BreakMachine& operator=(const BreakMachine&) = delete;

  // A break; safe in a signal handler.
  void request() noexcept;
  // A break has been pending for longer than a blocked call may hold it.
  bool interruptedCallGivenUp() const noexcept;
  // Throws BreakRun, and marks a call given up, once that is so.
  void breakIfGivenUp();
  // The run ends; after a break (`cutShort`) its blocked calls are given up
  // a moment later. A repeated call keeps the earliest limit.
  void endingBegins(bool cutShort);
  // The key prompt waits as long as the user takes: nothing is given up.
  void endingWaitsForKey();
  // Returns once the pause ends or termination is asked for.
  void waitWhilePaused();

  // The courier's life, on a thread of its own: a sleep, a round, until
  // stopCourier. startCourier comes first, before the thread starts;
  // after stopCourier the host wakes the courier in its own way (the
  // POSIX host closes the pipe it sleeps on).
  void startCourier() noexcept { courierStops_.store(false); }
  void runCourier();
  void stopCourier() noexcept { courierStops_.store(true); }

  // The courier's next sleep: -1 while nothing is to be interrupted.
  int courierTimeoutMs() const noexcept;
  // One round after the sleep: true when the run's thread is to be
  // interrupted. At the end's limit every blocked call is given up.
  bool courierRound() noexcept;

 private:
  // The end of the run: 0 while the run goes on; then the time from which
  // its blocked calls are given up, kNoLimit for an end that has none yet,
  // and kKeyWait while the key prompt waits, which gives nothing up.
  static constexpr std::int64_t kNoLimit = INT64_MAX;
  static constexpr std::int64_t kKeyWait = -1;
  static bool isLimit(std::int64_t value) {
    return value > 0 && value != kNoLimit;
  }

  BreakHooks& hooks_;
  BreakFlags flags_;
  // When the pending break was requested, on the host's clock.
  std::atomic<std::int64_t> breakRequestedAt_{0};
  std::atomic<std::int64_t> endingLimit_{0};
  std::atomic<bool> courierStops_{false};
};

}  // namespace drvlib
