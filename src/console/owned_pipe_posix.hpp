// The two ends of a pipe that the console makes for its helpers, each with
// its owner (POSIX only).
#pragma once

#include "console/owned_fd.hpp"

namespace drvlib::console {

struct OwnedPipe {
  OwnedFd readEnd;
  OwnedFd writeEnd;

  // A new pipe (pipe2 with `flags`); both ends invalid when the host
  // refuses one.
  static OwnedPipe open(int flags);
};

}  // namespace drvlib::console
