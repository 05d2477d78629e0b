// Under Node a reader that goes away gives EPIPE to every write: Node keeps
// SIGPIPE ignored for itself and its module cannot end by it. The run ends
// as quietly as the Linux build's, with the status a shell shows for it.
#include "run/broken_pipe.hpp"

#include <cerrno>
#include <cstdlib>

namespace drvlib::run {

namespace {

// 128 + SIGPIPE, what `$?` holds after a process ended by SIGPIPE.
constexpr int kEndedByBrokenPipe = 128 + 13;

}  // namespace

void noteBrokenPipeDisposition() {}

bool brokenPipeEndsQuietly(int hostError) { return hostError == EPIPE; }

void endByBrokenPipe() { std::exit(kEndedByBrokenPipe); }

}  // namespace drvlib::run
