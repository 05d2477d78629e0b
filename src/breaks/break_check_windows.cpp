// The break's hooks on Windows: the tick count for the clock, an event that
// wakes the courier, and the cancelling of the run thread's synchronous I/O
// in place of a signal that interrupts it. The console's control handler
// and the keyboard watcher request the break.
#include <windows.h>

#include <cstdint>
#include <thread>

#include "breaks/break_check.hpp"
#include "breaks/break_check_host.hpp"
#include "breaks/break_machine.hpp"

namespace drvlib {

namespace {

HANDLE runThread = nullptr;
HANDLE courierWakes = nullptr;
std::thread courier;

class WindowsBreakHooks final : public BreakHooks {
 public:
  std::int64_t nowNs() const noexcept override {
    return static_cast<std::int64_t>(GetTickCount64()) * 1'000'000;
  }

  void wakeCourier() noexcept override {
    if (courierWakes != nullptr) SetEvent(courierWakes);
  }

  bool waitForWake(int timeoutMs) override {
    WaitForSingleObject(
        courierWakes, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    return true;
  }

  void interruptRunThread() noexcept override {
    CancelSynchronousIo(runThread);
  }

  void pauseTick() override { Sleep(10); }
};

WindowsBreakHooks hooks;
constinit BreakMachine machine{
    hooks, {breakPending, pausePending, terminatePending, callGivenUp}};

}  // namespace

BreakMachine& hostBreak() noexcept { return machine; }

void startBreakCourier() {
  if (courier.joinable()) return;
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                      GetCurrentProcess(), &runThread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS) == 0) {
    return;
  }
  courierWakes = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (courierWakes == nullptr) return;
  machine.startCourier();
  try {
    courier = std::thread([] { machine.runCourier(); });
  } catch (...) {
    // Without the courier a blocked call waits for its own end.
  }
}

void stopBreakCourier() {
  machine.stopCourier();
  hooks.wakeCourier();
  if (courier.joinable()) courier.join();
  if (courierWakes != nullptr) CloseHandle(courierWakes);
  if (runThread != nullptr) CloseHandle(runThread);
  courierWakes = nullptr;
  runThread = nullptr;
}

}  // namespace drvlib
