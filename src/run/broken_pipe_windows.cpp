#include "run/broken_pipe.hpp"

namespace drvlib::run {

// Windows has no SIGPIPE: a reader that goes away is a write error.
void noteBrokenPipeDisposition() {}

bool brokenPipeEndsQuietly(int) { return false; }

void endByBrokenPipe() {}

}  // namespace drvlib::run
