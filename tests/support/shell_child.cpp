/*
 * Forks a shell to run one command and lets a test poll, at a fixed short interval against a
 * steady-clock deadline, until a condition holds or the child ends; a separate look at /proc tells
 * which system call a thread is in. The child's status is collected once and then remembered. The
 * destructor kills and reaps a child whose status was not collected.
 */
#include "support/shell_child.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

namespace drvlib::testkit {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{5};
}  // namespace

bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The condition is asked before the clock, so even a zero timeout tests it once.
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

bool blockedInSyscall(pid_t pid, std::initializer_list<long> syscalls) {
  // Each thread's "syscall" file starts with the number of the call it
  // sleeps in, or "running"; a thread that is gone cannot be read.
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream file(task.path() / "syscall");
    long number = -1;
    if (!(file >> number)) continue;
    if (std::find(syscalls.begin(), syscalls.end(), number) != syscalls.end()) {
      return true;
    }
  }
  return false;
}

ShellChild::ShellChild(const std::filesystem::path& directory,
                       const std::string& command) {
  // Converted before the fork, because allocating memory in the child of a threaded process could
  // deadlock.
  const std::string dir = directory.string();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", command.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

ShellChild::~ShellChild() {
  // After a collected status the pid may belong to another process, and kill on the -1 of a failed
  // fork would signal far more than one child.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ShellChild::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by SIGKILL (9) gives 137.
      status_ =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  return status_;
}

}  // namespace drvlib::testkit
