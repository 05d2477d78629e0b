// The two ends of a pipe that the console makes for its helpers and the
// break for its courier, each with its owner (POSIX only).
#pragma once

#include "host/descriptor.hpp"

namespace drvlib::host {

struct Pipe {
  Fd readEnd;
  Fd writeEnd;

  // A new pipe (pipe2 with `flags`); both ends invalid when the host
  // refuses one.
  static Pipe open(int flags);
};

}  // namespace drvlib::host
