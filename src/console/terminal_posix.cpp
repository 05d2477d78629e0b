#include "console/terminal.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace drvlib::console {

namespace {

// Every captured terminal, so that an exit that skips the normal end (a
// crash in a library routine, a call to exit) still gives the terminal back.
std::array<std::atomic<TerminalMode*>, 4> registered{};

void restoreRegistered() {
  for (auto& slot : registered) {
    if (TerminalMode* mode = slot.load()) mode->restore();
  }
}

// A signal that ends the process must not leave the terminal in raw mode
// either: tcsetattr may be called from a signal handler. The signal is then
// delivered again with its default action.
extern "C" void restoreOnFatalSignal(int signalNumber) {
  restoreRegistered();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// Every signal whose default action ends the process, but for those the run
// handles itself (INT, TERM, HUP end it as a break; PIPE and XFSZ are
// ignored) and the wake signal of the break courier: the crashes, and those
// a user or a library may send. One that the process was started with
// ignored stays ignored.
void installFatalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = restoreOnFatalSignal;
  auto install = [&action](int signalNumber) {
    struct sigaction previous {};
    if (::sigaction(signalNumber, nullptr, &previous) == 0 &&
        previous.sa_handler == SIG_IGN) {
      return;
    }
    ::sigaction(signalNumber, &action, nullptr);
  };
  for (const int fatal : {
           SIGSEGV,
           SIGBUS,
           SIGFPE,
           SIGILL,
           SIGABRT,
           SIGTRAP,
           SIGSYS,
           SIGQUIT,
           SIGUSR1,
           SIGUSR2,
           SIGALRM,
           SIGVTALRM,
           SIGPROF,
           SIGXCPU,
           SIGIO,
#ifdef SIGPWR
           SIGPWR,
#endif
#ifdef SIGSTKFLT
           SIGSTKFLT,
#endif
       }) {
    install(fatal);
  }
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) {
    install(realTime);
  }
}

// Job control. SIGTSTP gives every terminal its settings back, then stops
// the process with the signal's default action, as the shell expects; the
// handler goes on when the process is continued. SIGCONT sets raw mode
// again where it was set, when the process is in the foreground: one
// continued in the background waits until it is brought forward (reading
// the terminal then stops it again, and the next SIGCONT finds it in front).
std::atomic<bool> continued{false};
std::atomic<bool> stoppedOnce{false};

void resumeRegistered() {
  for (auto& slot : registered) {
    if (TerminalMode* mode = slot.load()) mode->resumeAfterStop();
  }
}

extern "C" void onContinue(int) {
  const int saved = errno;
  if (stoppedOnce.load()) {
    resumeRegistered();
    continued.store(true);
  }
  errno = saved;
}

extern "C" void onStop(int signalNumber) {
  const int saved = errno;
  for (auto& slot : registered) {
    if (TerminalMode* mode = slot.load()) mode->suspendForStop();
  }
  stoppedOnce.store(true);
  struct sigaction standard {};
  sigemptyset(&standard.sa_mask);
  standard.sa_handler = SIG_DFL;
  struct sigaction ours {};
  ::sigaction(signalNumber, &standard, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signalNumber);
  ::raise(signalNumber);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  // Stopped here until continued; a process group with no shell to continue
  // it (an orphaned one) is not stopped at all.
  ::sigaction(signalNumber, &ours, nullptr);
  resumeRegistered();
  continued.store(true);
  errno = saved;
}

void installJobControlHandlers() {
  struct sigaction previous {};
  if (::sigaction(SIGTSTP, nullptr, &previous) != 0 ||
      previous.sa_handler == SIG_IGN) {
    return;  // started where no job control stops it
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onStop;
  ::sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = onContinue;
  ::sigaction(SIGCONT, &action, nullptr);
}

void registerMode(TerminalMode* mode) {
  static const bool installed = [] {
    std::atexit(restoreRegistered);
    installFatalHandlers();
    installJobControlHandlers();
    return true;
  }();
  (void)installed;
  for (auto& slot : registered) {
    TerminalMode* empty = nullptr;
    if (slot.compare_exchange_strong(empty, mode)) return;
  }
}

void unregisterMode(TerminalMode* mode) {
  for (auto& slot : registered) {
    TerminalMode* expected = mode;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

}  // namespace

TerminalMode::~TerminalMode() {
  restore();
  unregisterMode(this);
}

bool TerminalMode::capture(int fd) {
  if (::tcgetattr(fd, &original_) != 0) return false;
  fd_ = fd;
  registerMode(this);
  return true;
}

void TerminalMode::enterRaw() {
  if (fd_ < 0 || raw_) return;
  termios raw = original_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR |
                                        BRKINT | ISTRIP | INPCK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Marked raw before the terminal is changed: a signal that ends the
  // process may arrive at any instant after the change, and its handler
  // gives back only a terminal marked raw. Giving back settings that were
  // never changed is harmless.
  raw_ = true;
  if (::tcsetattr(fd_, TCSANOW, &raw) != 0) raw_ = false;
}

void TerminalMode::restore() {
  suspended_ = false;
  if (fd_ < 0 || !raw_) return;
  // TCSANOW, not TCSADRAIN: a terminal that stopped reading must not keep
  // the run from ending.
  // Unmarked only once given back, for the same reason.
  ::tcsetattr(fd_, TCSANOW, &original_);
  raw_ = false;
}

void TerminalMode::suspendForStop() {
  if (fd_ < 0 || !raw_) return;
  ::tcsetattr(fd_, TCSANOW, &original_);
  raw_ = false;
  suspended_ = true;
}

void TerminalMode::resumeAfterStop() {
  if (!suspended_ || ::tcgetpgrp(fd_) != ::getpgrp()) return;
  suspended_ = false;
  enterRaw();
}

void suspendProcess() { ::kill(0, SIGTSTP); }

bool takeContinued() { return continued.exchange(false); }

std::optional<std::uint8_t> readByte(int fd, int timeoutMs, bool& ended) {
  pollfd waitFor{fd, POLLIN, 0};
  const int ready = ::poll(&waitFor, 1, timeoutMs);
  if (ready <= 0) {
    if (ready < 0 && errno != EINTR) ended = true;
    return std::nullopt;
  }
  std::uint8_t byte = 0;
  const ssize_t n = ::read(fd, &byte, 1);
  if (n == 1) return byte;
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;
  return std::nullopt;
}

}  // namespace drvlib::console
