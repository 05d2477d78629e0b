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
  for (const int fatal :
       {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGQUIT,
        SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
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

void registerMode(TerminalMode* mode) {
  static const bool installed = [] {
    std::atexit(restoreRegistered);
    installFatalHandlers();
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
  if (::tcsetattr(fd_, TCSANOW, &raw) == 0) raw_ = true;
}

void TerminalMode::restore() {
  if (fd_ < 0 || !raw_) return;
  // TCSANOW, not TCSADRAIN: a terminal that stopped reading must not keep
  // the run from ending.
  ::tcsetattr(fd_, TCSANOW, &original_);
  raw_ = false;
}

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
