/*
 * Keeps one flag from startup that decides whether EPIPE ends the run by a real SIGPIPE.
 */
#include "run/broken_pipe.hpp"

#include <signal.h>

#include <cerrno>

namespace drvlib::run {

namespace {

bool inheritedIgnored = false;

}  // namespace

void noteBrokenPipeDisposition() {
  struct sigaction before {};
  if (sigaction(SIGPIPE, nullptr, &before) == 0) {
    inheritedIgnored = before.sa_handler == SIG_IGN;
  }
}

bool brokenPipeEndsQuietly(int hostError) {
  return hostError == EPIPE && !inheritedIgnored;
}

void endByBrokenPipe() {
  // With a handler installed or the signal blocked, raise could return and leave the process
  // running.
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  raise(SIGPIPE);
}

}  // namespace drvlib::run
