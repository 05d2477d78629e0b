// A Windows console's input mode as the terminal's settings: captured once,
// "raw" while keys are read one by one (no line input, no echo, and Ctrl+C
// a key rather than a signal), and given back as found at every way out.
// The console outlives the program, and the shell that started it reads its
// next command line in the same mode. A console has no job control.
#include <windows.h>
#include <io.h>

#include <cstdlib>

#include "console/terminal.hpp"
#include "console/terminal_host.hpp"

namespace drvlib::console {

struct HostTerminalSettings {
  DWORD mode;
};

void HostTerminalSettingsDeleter::operator()(
    HostTerminalSettings* settings) const noexcept {
  delete settings;
}

namespace {

// A crash must not leave the console without line input or echo either:
// the modes are given back, then the crash goes on as it would.
LONG WINAPI restoreOnCrash(EXCEPTION_POINTERS*) {
  restoreRegisteredTerminals();
  return EXCEPTION_CONTINUE_SEARCH;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

void installTerminalBackstops() {
  std::atexit(restoreRegisteredTerminals);
  SetUnhandledExceptionFilter(restoreOnCrash);
}

SavedTerminalSettings readTerminalSettings(int fd) {
  DWORD mode = 0;
  if (GetConsoleMode(handleOf(fd), &mode) == 0) return nullptr;
  return SavedTerminalSettings(new HostTerminalSettings{mode});
}

bool setRawTerminalSettings(int fd, const HostTerminalSettings& original) {
  const DWORD raw = original.mode &
                    ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_PROCESSED_INPUT);
  return SetConsoleMode(handleOf(fd), raw) != 0;
}

void setTerminalSettings(int fd, const HostTerminalSettings& original) {
  SetConsoleMode(handleOf(fd), original.mode);
}

bool inForeground(int) { return true; }

void suspendProcess() {}

bool takeContinued() { return false; }

}  // namespace drvlib::console
