// Pipes and child processes for the tests that need a process of their own:
// a file-size limit, another user, a closed standard output, the built
// program itself.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace drvlib::testkit {

// Both ends close on destruction (and with O_CLOEXEC across an exec).
class Pipe {
 public:
  Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();
  int readEnd() const { return readEnd_; }
  int writeEnd() const { return writeEnd_; }
  void closeReadEnd();
  void closeWriteEnd();
  // Hands one end to the caller, who closes it from then on.
  int releaseReadEnd();
  int releaseWriteEnd();

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

// Waits for the child: its exit code, or 128 + the signal that ended it.
int waitForChild(pid_t pid);

struct ChildOutcome {
  int status = -1;     // as waitForChild gives it
  std::string report;  // every byte the child wrote to its report descriptor
};

// Runs `body` in a forked child, which exits with what `body` gives (125 if
// it throws); `body` may write to the report descriptor it is handed.
ChildOutcome runInChild(const std::function<int(int reportFd)>& body);

}  // namespace drvlib::testkit
