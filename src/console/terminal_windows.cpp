// A Windows console's input mode as the terminal's settings: captured once,
// "raw" while keys are read one by one (no line input, no echo, and Ctrl+C
// a key rather than a signal), and given back as found at every way out.
#include <windows.h>
#include <io.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "console/terminal.hpp"

namespace drvlib::console {

namespace {

// Every captured mode, so that an exit that skips the normal end still gives
// the console back: the console outlives the program, and the shell that
// started it reads its next command line in the same mode.
std::array<std::atomic<TerminalMode*>, 4> registered{};

void restoreRegistered() {
  for (auto& slot : registered) {
    if (TerminalMode* mode = slot.load()) mode->restore();
  }
}

// A crash must not leave the console without line input or echo either:
// the modes are given back, then the crash goes on as it would.
LONG WINAPI restoreOnCrash(EXCEPTION_POINTERS*) {
  restoreRegistered();
  return EXCEPTION_CONTINUE_SEARCH;
}

void registerMode(TerminalMode* mode) {
  static const bool installed = [] {
    std::atexit(restoreRegistered);
    SetUnhandledExceptionFilter(restoreOnCrash);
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

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

TerminalMode::~TerminalMode() {
  restore();
  unregisterMode(this);
}

bool TerminalMode::capture(int fd) {
  DWORD mode = 0;
  if (GetConsoleMode(handleOf(fd), &mode) == 0) return false;
  original_ = mode;
  fd_ = fd;
  registerMode(this);
  return true;
}

void TerminalMode::enterRaw() {
  if (fd_ < 0 || raw_) return;
  const DWORD raw =
      original_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                      ENABLE_PROCESSED_INPUT);
  if (SetConsoleMode(handleOf(fd_), raw) != 0) raw_ = true;
}

void TerminalMode::restore() {
  if (fd_ < 0 || !raw_) return;
  SetConsoleMode(handleOf(fd_), original_);
  raw_ = false;
}

}  // namespace drvlib::console
