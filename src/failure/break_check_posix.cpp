#include "failure/break_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace drvlib {

namespace {

// How often the courier interrupts the run's thread while a break stays
// pending, and how long a blocked call may hold a break up.
constexpr std::int64_t kRepeatMs = 50;
constexpr std::int64_t kGraceNs = 200'000'000;

std::int64_t nowNs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// When the pending break was requested, on the monotonic clock.
std::atomic<std::int64_t> breakRequestedAt{0};

// The end of the run: 0 while the run goes on; then the time from which its
// blocked calls are given up, kNoLimit for an end that has none yet, and
// kKeyWait while the key prompt waits, which gives nothing up.
constexpr std::int64_t kNoLimit = INT64_MAX;
constexpr std::int64_t kKeyWait = -1;
std::atomic<std::int64_t> endingLimit{0};

bool isLimit(std::int64_t value) { return value > 0 && value != kNoLimit; }

// The courier sleeps on a pipe; a byte in it wakes it, and so does the
// closing of its writing end. Both ends are non-blocking, so that a signal
// handler never waits on it.
std::atomic<int> wakeWriteFd{-1};
int wakeReadFd = -1;
pthread_t runThread;
std::thread courier;
std::atomic<bool> courierStops{false};

void wakeCourier() noexcept {
  const int fd = wakeWriteFd.load();
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  errno = saved;
}

void carry() {
  for (;;) {
    const std::int64_t limit = endingLimit.load();
    int timeoutMs = -1;
    if (limit != kKeyWait && (breakPending.load() || isLimit(limit))) {
      std::int64_t wait = kRepeatMs;
      if (isLimit(limit) && !breakPending.load()) {
        wait = std::clamp<std::int64_t>((limit - nowNs()) / 1'000'000, 0,
                                        kRepeatMs);
      }
      timeoutMs = static_cast<int>(wait);
    }
    pollfd waitFor{wakeReadFd, POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) return;
    if (courierStops.load()) return;
    if (ready > 0) {
      char drain[64];
      while (::read(wakeReadFd, drain, sizeof drain) > 0) {
      }
    }
    const std::int64_t current = endingLimit.load();
    if (current == kKeyWait) continue;
    if (isLimit(current) && nowNs() >= current) {
      // The end may wait no longer: every blocked call is given up.
      breakRequestedAt.store(1);
      breakPending.store(true);
    }
    if (breakPending.load()) ::pthread_kill(runThread, kWakeSignal);
  }
}

}  // namespace

void waitWhilePaused() {
  // The watcher clears the flag when a key ends the pause; a signal handler
  // may only set flags, so the wait polls instead of blocking on a condition.
  const timespec tick{0, 10'000'000};
  while (pausePending.load(std::memory_order_acquire) &&
         !terminatePending.load(std::memory_order_acquire)) {
    nanosleep(&tick, nullptr);
  }
}

bool interruptedCallGivenUp() noexcept {
  return breakPending.load() && nowNs() - breakRequestedAt.load() >= kGraceNs;
}

void breakIfGivenUp() {
  if (interruptedCallGivenUp() && breakPending.exchange(false)) {
    callGivenUp.store(true);
    throw BreakRun{};
  }
}

void requestBreak() noexcept {
  const std::int64_t now = nowNs();
  if (!breakPending.load()) breakRequestedAt.store(now);
  breakPending.store(true);
  // A break while the run ends gives its blocked calls up a moment later;
  // the key prompt has none.
  const std::int64_t limit = endingLimit.load();
  if (limit != 0 && limit != kKeyWait && now + kGraceNs < limit) {
    endingLimit.store(now + kGraceNs);
  }
  wakeCourier();
}

void startBreakCourier() {
  if (courier.joinable()) return;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeReadFd = ends[0];
  wakeWriteFd.store(ends[1]);
  runThread = ::pthread_self();
  courierStops.store(false);
  try {
    courier = threadWithoutSignals(carry);
  } catch (...) {
    // Without the courier a signal still interrupts the call it arrives in.
  }
}

void stopBreakCourier() {
  courierStops.store(true);
  const int writeFd = wakeWriteFd.exchange(-1);
  if (writeFd >= 0) ::close(writeFd);
  if (courier.joinable()) courier.join();
  if (wakeReadFd >= 0) ::close(wakeReadFd);
  wakeReadFd = -1;
}

void endingBegins(bool cutShort) {
  // After a break, the end's own calls get a grace of their own, from the
  // break or from now, whichever is later.
  std::int64_t limit = kNoLimit;
  if (cutShort || breakPending.load()) {
    limit = std::max(nowNs(), breakRequestedAt.load()) + kGraceNs;
  }
  std::int64_t current = endingLimit.load();
  while ((current == 0 || (current != kKeyWait && limit < current)) &&
         !endingLimit.compare_exchange_weak(current, limit)) {
  }
  if (isLimit(limit)) wakeCourier();
}

void endingWaitsForKey() {
  endingLimit.store(kKeyWait);
  breakPending.store(false);
}

}  // namespace drvlib
