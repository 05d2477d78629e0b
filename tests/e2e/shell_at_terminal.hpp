// An interactive dash at a pseudo-terminal, started in a directory, for
// tests of job control: drvlib runs as one of its jobs. The terminal is a
// PtyDriver's; the shell's prompt and its job reports reach the screen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/pty_driver.hpp"

namespace drvlib::testkit {

inline constexpr std::string_view kShell = "/bin/dash";

class ShellAtTerminal {
 public:
  explicit ShellAtTerminal(const std::filesystem::path& directory);
  // The job first: a stopped one would keep the terminal.
  ~ShellAtTerminal();
  ShellAtTerminal(const ShellAtTerminal&) = delete;
  ShellAtTerminal& operator=(const ShellAtTerminal&) = delete;

  void send(std::string_view bytes) { terminal_.sendKeys(bytes); }

  // Waits for `text` after the end of the text last waited for.
  ::testing::AssertionResult waitFor(std::string_view text) {
    return terminal_.waitForScreen(text);
  }
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = kPtyTimeout) {
    return terminal_.waitUntil(condition, timeout);
  }
  void pumpFor(std::chrono::milliseconds duration) {
    terminal_.pumpFor(duration);
  }

  TerminalSettings settings() const { return terminal_.settingsNow(); }
  bool keyMode() const { return terminal_.keyMode(); }
  // Keys typed and not yet read by the job.
  std::size_t unreadKeys() const { return terminal_.unreadKeys(); }

  // The one child of the shell: the job it runs.
  std::optional<pid_t> jobPid() const;

  const ScreenModel& screenModel() const { return terminal_.screenModel(); }
  const std::string& screen() const { return terminal_.screen(); }

 private:
  PtyDriver terminal_;
};

}  // namespace drvlib::testkit
