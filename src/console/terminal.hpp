// A terminal's own settings: captured once when the run starts, raw mode
// for reading keys, and given back exactly as found at every way out. The
// registry of captured terminals and the marks that the signal handlers
// read are the same on every host; each host keeps its own settings (a
// termios, a console mode) and says how to read, set and give them back
// (terminal_host.hpp).
#pragma once

#include <atomic>
#include <memory>

namespace drvlib::console {

// The settings as the host keeps them, defined in the host's terminal file.
struct HostTerminalSettings;
struct HostTerminalSettingsDeleter {
  void operator()(HostTerminalSettings* settings) const noexcept;
};
using SavedTerminalSettings =
    std::unique_ptr<HostTerminalSettings, HostTerminalSettingsDeleter>;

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

  // Job control: a stop gives the terminal its settings back, and a
  // continuation in the foreground sets raw mode again where it was set.
  void suspendForStop();
  void resumeAfterStop();

 private:
  int fd_ = -1;
  SavedTerminalSettings original_;
  // Read by the signal handlers that give the terminal back.
  std::atomic<bool> raw_{false};
  std::atomic<bool> suspended_{false};  // raw when the process was stopped
};

// What Ctrl+Z does at the terminal while its signal keys are off: SIGTSTP
// to the process group, as the terminal's own suspend key sends it. Nothing
// on a host without job control.
void suspendProcess();

// True once after the process was stopped and continued: whatever the
// screen showed may have been written over meanwhile.
bool takeContinued();

// The process is in the foreground of the terminal `fd`: it may take its
// keys and change its settings. Always so where the host has no job
// control.
bool inForeground(int fd);

}  // namespace drvlib::console
