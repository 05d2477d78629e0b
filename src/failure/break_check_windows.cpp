// The break on Windows. The console's control handler and the keyboard
// watcher request it; a blocked call of the run's thread (a write to a pipe
// nobody drains) is cut short by the courier, a thread that cancels the run
// thread's synchronous I/O every few milliseconds while a break stays
// pending. A cancelled call is made again while the break is young, so that
// a reader that is only slow gets its lines whole; once the break has waited
// a fifth of a second, the call is given up and the step ends as the break.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "failure/break_check.hpp"

namespace drvlib {

namespace {

constexpr DWORD kRepeatMs = 50;
constexpr std::int64_t kGraceNs = 200'000'000;

std::int64_t nowNs() noexcept {
  return static_cast<std::int64_t>(GetTickCount64()) * 1'000'000;
}

std::atomic<std::int64_t> breakRequestedAt{0};
// From this time on the end's blocked calls are given up (0: no limit); the
// key prompt gives nothing up.
std::atomic<std::int64_t> endingLimit{0};
std::atomic<bool> keyWait{false};

HANDLE runThread = nullptr;
HANDLE courierWakes = nullptr;
std::atomic<bool> courierStops{false};
std::thread courier;

void carry() {
  for (;;) {
    const bool active = breakPending.load() && !keyWait.load();
    WaitForSingleObject(courierWakes, active ? kRepeatMs : INFINITE);
    if (courierStops.load()) return;
    const std::int64_t limit = endingLimit.load();
    if (!keyWait.load() && limit != 0 && nowNs() >= limit) {
      breakRequestedAt.store(1);
      breakPending.store(true);
    }
    if (breakPending.load() && !keyWait.load()) CancelSynchronousIo(runThread);
  }
}

}  // namespace

void waitWhilePaused() {
  while (pausePending.load(std::memory_order_acquire) &&
         !terminatePending.load(std::memory_order_acquire)) {
    Sleep(10);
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
  const std::int64_t limit = endingLimit.load();
  if (limit != 0 && now + kGraceNs < limit) endingLimit.store(now + kGraceNs);
  if (courierWakes != nullptr) SetEvent(courierWakes);
}

void startBreakCourier() {
  if (courier.joinable()) return;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                      GetCurrentProcess(), &runThread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return;
  }
  courierWakes = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (courierWakes == nullptr) return;
  courierStops.store(false);
  try {
    courier = std::thread(carry);
  } catch (...) {
    // Without the courier a blocked call waits for its own end.
  }
}

void stopBreakCourier() {
  courierStops.store(true);
  if (courierWakes != nullptr) SetEvent(courierWakes);
  if (courier.joinable()) courier.join();
  if (courierWakes != nullptr) CloseHandle(courierWakes);
  if (runThread != nullptr) CloseHandle(runThread);
  courierWakes = nullptr;
  runThread = nullptr;
}

void endingBegins(bool cutShort) {
  // After a break, a call still blocked a moment later is given up.
  if (!cutShort && !breakPending.load()) return;
  const std::int64_t limit =
      std::max(nowNs(), breakRequestedAt.load()) + kGraceNs;
  const std::int64_t current = endingLimit.load();
  if (current == 0 || limit < current) endingLimit.store(limit);
  if (courierWakes != nullptr) SetEvent(courierWakes);
}

void endingWaitsForKey() {
  keyWait.store(true);
  breakPending.store(false);
}

}  // namespace drvlib
