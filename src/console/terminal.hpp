// A terminal's own settings: captured once when the run starts, raw mode
// for reading keys, and given back exactly as found at every way out.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#ifdef _WIN32
namespace drvlib::console {
// A Windows console's input mode (terminal_windows.cpp).
using SavedTerminalSettings = unsigned long;
}  // namespace drvlib::console
#else
#include <termios.h>
namespace drvlib::console {
using SavedTerminalSettings = termios;
}  // namespace drvlib::console
#endif

namespace drvlib::console {

class TerminalMode {
 public:
  TerminalMode() = default;
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;
  ~TerminalMode();

  // Reads the settings of `fd`; false when it is no terminal.
  bool capture(int fd);
  bool captured() const { return fd_ >= 0; }

  // No echo, no canonical input, no signal keys, no flow control, no CR to
  // LF translation; output processing stays on, so the screen keeps its
  // line ends.
  void enterRaw();
  void restore();

#ifndef _WIN32
  // Job control: a stop gives the terminal its settings back, and a
  // continuation in the foreground sets raw mode again where it was set.
  void suspendForStop();
  void resumeAfterStop();
#endif

 private:
  int fd_ = -1;
  SavedTerminalSettings original_{};
  // Read by the signal handlers that give the terminal back.
  std::atomic<bool> raw_{false};
  std::atomic<bool> suspended_{false};  // raw when the process was stopped
};

#ifndef _WIN32
// What Ctrl+Z does at the terminal while its signal keys are off: SIGTSTP
// to the process group, as the terminal's own suspend key sends it.
void suspendProcess();

// True once after the process was stopped and continued: whatever the
// screen showed may have been written over meanwhile.
bool takeContinued();
#endif

// Waits up to `timeoutMs` for one byte from `fd`; nothing on timeout or when
// a signal arrived. `ended` is set when the terminal is gone (end of file or
// an error).
std::optional<std::uint8_t> readByte(int fd, int timeoutMs, bool& ended);

}  // namespace drvlib::console
