// A terminal's settings on POSIX: a termios, given back by tcsetattr,
// which may be called from a signal handler, at every fatal signal and at
// every stop of the process.
#include "console/terminal.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "console/terminal_host.hpp"

namespace drvlib::console {

struct HostTerminalSettings {
  termios settings;
};

void HostTerminalSettingsDeleter::operator()(
    HostTerminalSettings* settings) const noexcept {
  delete settings;
}

namespace {

// A signal that ends the process must not leave the terminal in raw mode
// either: tcsetattr may be called from a signal handler. The signal is then
// delivered again with its default action.
extern "C" void restoreOnFatalSignal(int signalNumber) {
  restoreRegisteredTerminals();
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

extern "C" void onContinue(int) {
  const int saved = errno;
  if (stoppedOnce.load()) {
    resumeRegisteredTerminals();
    continued.store(true);
  }
  errno = saved;
}

extern "C" void onStop(int signalNumber) {
  const int saved = errno;
  suspendRegisteredTerminals();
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
  resumeRegisteredTerminals();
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

}  // namespace

void installTerminalBackstops() {
  std::atexit(restoreRegisteredTerminals);
  installFatalHandlers();
  installJobControlHandlers();
}

SavedTerminalSettings readTerminalSettings(int fd) {
  SavedTerminalSettings found(new HostTerminalSettings{});
  if (::tcgetattr(fd, &found->settings) != 0) return nullptr;
  return found;
}

bool setRawTerminalSettings(int fd, const HostTerminalSettings& original) {
  termios raw = original.settings;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR |
                                        BRKINT | ISTRIP | INPCK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

void setTerminalSettings(int fd, const HostTerminalSettings& original) {
  // TCSANOW, not TCSADRAIN: a terminal that stopped reading must not keep
  // the run from ending.
  ::tcsetattr(fd, TCSANOW, &original.settings);
}

bool inForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

void suspendProcess() { ::kill(0, SIGTSTP); }

bool takeContinued() { return continued.exchange(false); }

}  // namespace drvlib::console
