// The POSIX side of the break: the signal that interrupts a blocked call of
// the run's thread, and the helper threads that leave every signal to it.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace drvlib {

// Interrupts a blocked call of the run's thread; ignored by default, so a
// stray one from outside does no harm.
inline constexpr int kWakeSignal = SIGURG;

// Starts a thread that takes none of the process's signals, so that every
// signal reaches the run's thread and interrupts its blocked call there.
// The signals of a fault stay open: they belong to the thread that causes
// them.
template <typename Function>
std::thread threadWithoutSignals(Function&& function) {
  sigset_t all;
  sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    sigdelset(&all, fault);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  struct Unblock {
    const sigset_t& mask;
    ~Unblock() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } unblock{previous};
  return std::thread(std::forward<Function>(function));
}

}  // namespace drvlib
