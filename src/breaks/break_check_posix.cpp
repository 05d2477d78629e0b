// The break's hooks on POSIX: the monotonic clock, a pipe that wakes the
// courier, SIGURG that interrupts the run's thread, and the courier thread
// itself, which takes none of the process's signals.
#include "breaks/break_check_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "breaks/break_check.hpp"
#include "breaks/break_check_host.hpp"
#include "breaks/break_machine.hpp"
#include "breaks/monotonic_clock.hpp"
#include "host/pipe_posix.hpp"

namespace drvlib {

namespace {

// The courier sleeps on a pipe; a byte in it wakes it, and so does the
// closing of its writing end. Both ends are non-blocking, so that a signal
// handler never waits on it, which reaches the writing end by its number.
host::Pipe wake;
std::atomic<int> wakeWriteFd{-1};
pthread_t runThread;
std::thread courier;

class PosixBreakHooks final : public BreakHooks {
 public:
  std::int64_t nowNs() const noexcept override { return monotonicClockNs(); }

  void wakeCourier() noexcept override {
    const int fd = wakeWriteFd.load();
    if (fd < 0) return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    errno = saved;
  }

  bool waitForWake(int timeoutMs) override {
    pollfd waitFor{wake.readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&waitFor, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0) {
      char drain[64];
      while (::read(wake.readEnd.get(), drain, sizeof drain) > 0) {
      }
    }
    return true;
  }

  void interruptRunThread() noexcept override {
    ::pthread_kill(runThread, kWakeSignal);
  }

  void pauseTick() override {
    const timespec tick{0, 10'000'000};
    nanosleep(&tick, nullptr);
  }
};

PosixBreakHooks hooks;
constinit BreakMachine machine{
    hooks, {breakPending, pausePending, terminatePending, callGivenUp}};

}  // namespace

BreakMachine& hostBreak() noexcept { return machine; }

void startBreakCourier() {
  if (courier.joinable()) return;
  wake = host::Pipe::open(O_CLOEXEC | O_NONBLOCK);
  if (!wake.readEnd.valid()) return;
  wakeWriteFd.store(wake.writeEnd.get());
  runThread = ::pthread_self();
  machine.startCourier();
  try {
    courier = threadWithoutSignals([] { machine.runCourier(); });
  } catch (...) {
    // Without the courier a signal still interrupts the call it arrives in.
  }
}

void stopBreakCourier() {
  machine.stopCourier();
  wakeWriteFd.store(-1);
  wake.writeEnd.closeQuietly();
  if (courier.joinable()) courier.join();
  wake.readEnd.closeQuietly();
}

}  // namespace drvlib
