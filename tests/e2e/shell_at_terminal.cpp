/*
 * Runs an interactive shell on a pseudo-terminal with a fixed prompt and search path, and finds
 * its current job through /proc.
 */
#include "e2e/shell_at_terminal.hpp"

#include <signal.h>

#include <fstream>

namespace drvlib::testkit {

ShellAtTerminal::ShellAtTerminal(const std::filesystem::path& directory)
    : terminal_(directory, {.arguments = {"-i"},
                            .program = std::string(kShell),
                            .environment = {"PS1=$ ", "PATH=/usr/bin:/bin"}}) {}

ShellAtTerminal::~ShellAtTerminal() {
  // The body runs before terminal_ is destroyed, while the shell's pid can still be asked for.
  if (const std::optional<pid_t> job = jobPid()) ::kill(*job, SIGKILL);
}

std::optional<pid_t> ShellAtTerminal::jobPid() const {
  const std::string shell = std::to_string(terminal_.pid());
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t child = 0;
  // An empty or unreadable list fails the extraction, which means no job.
  if (children >> child) return child;
  return std::nullopt;
}

}  // namespace drvlib::testkit
