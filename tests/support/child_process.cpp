/*
 * Owns pipe descriptors and runs test code in forked children. runInChild joins the two: the child
 * writes its report into a Pipe, the parent reads until end of file and then collects the exit
 * status through waitForChild. A descriptor of -1 means closed or handed over, which makes closing
 * twice harmless.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace drvlib::testkit {

Pipe::Pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  readEnd_ = fds[0];
  writeEnd_ = fds[1];
}

Pipe::~Pipe() {
  closeReadEnd();
  closeWriteEnd();
}

void Pipe::closeReadEnd() {
  if (readEnd_ >= 0) ::close(readEnd_);
  readEnd_ = -1;
}

void Pipe::closeWriteEnd() {
  if (writeEnd_ >= 0) ::close(writeEnd_);
  writeEnd_ = -1;
}

int Pipe::releaseReadEnd() {
  const int end = readEnd_;
  readEnd_ = -1;
  return end;
}

int Pipe::releaseWriteEnd() {
  const int end = writeEnd_;
  writeEnd_ = -1;
  return end;
}

int waitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

ChildOutcome runInChild(const std::function<int(int reportFd)>& body) {
  Pipe report;
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    report.closeReadEnd();
    int code = 125;
    try {
      code = body(report.writeEnd());
    } catch (...) {
    }
    ::_exit(code);
  }
  // The parent's own write end must go first, or read would never see end of file.
  report.closeWriteEnd();
  ChildOutcome outcome;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(report.readEnd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.report.append(buffer, static_cast<std::size_t>(n));
  }
  // Waiting only after the pipe is drained keeps a child with a long report from blocking on a
  // full pipe.
  outcome.status = waitForChild(pid);
  return outcome;
}

}  // namespace drvlib::testkit
