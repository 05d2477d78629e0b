/*
 * Each call reads the process's /proc text afresh, so a test can repeat it until the state
 * appears; a file that cannot be read gives nothing or false, not an error.
 */
#include "support/process_state.hpp"

#include <sys/syscall.h>

#include <fstream>
#include <sstream>
#include <string>

namespace drvlib::testkit {

std::optional<long> blockedCall(pid_t pid) {
  // "NUMBER ARGUMENTS..." while blocked, "running" otherwise.
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  // The word "running" fails the extraction; -1 stands for blocked outside a system call.
  if (!(file >> number) || number < 0) return std::nullopt;
  return number;
}

bool blockedInPoll(pid_t pid) {
  const std::optional<long> call = blockedCall(pid);
  if (!call) return false;
#ifdef SYS_poll
  // Some architectures, such as arm64, have only ppoll.
  if (*call == SYS_poll) return true;
#endif
  return *call == SYS_ppoll;
}

bool catchesSignal(pid_t pid, int signal) {
  // "SigCgt:\t000000000000a4a3": bit n-1 for signal n.
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = 0;
    std::istringstream(line.substr(7)) >> std::hex >> mask;
    // Signal 15 is bit 14, mask 4000.
    return ((mask >> (signal - 1)) & 1U) != 0;
  }
  return false;
}

}  // namespace drvlib::testkit
