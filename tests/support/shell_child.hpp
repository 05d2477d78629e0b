// A command run by sh in a process of its own, and waits for a state that
// the test can observe: a condition that comes true, a process blocked in
// the system call it was driven into. Waits are bounded, long enough for a
// loaded machine or a sanitizer build; they only last that long when the
// awaited state never comes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace drvlib::testkit {

inline constexpr std::chrono::milliseconds kStateTimeout{20'000};

// Asks `condition` again every few milliseconds until it holds; false when
// `timeout` passed first.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = kStateTimeout);

// Whether a thread of process `pid` sleeps inside one of `syscalls` (numbers
// from <sys/syscall.h>), as /proc shows it: a write to a full pipe, the
// opening of a FIFO that nobody opens for reading.
bool blockedInSyscall(pid_t pid, std::initializer_list<long> syscalls);

// A child that runs `command` with sh in `directory`, in a session of its
// own, so with no controlling terminal; killed if the test leaves it
// running.
class ShellChild {
 public:
  ShellChild(const std::filesystem::path& directory,
             const std::string& command);
  ~ShellChild();
  ShellChild(const ShellChild&) = delete;
  ShellChild& operator=(const ShellChild&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, or 128 + the signal number; nothing while it runs on.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace drvlib::testkit
