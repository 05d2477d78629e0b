/*
 * Makes a pipe on POSIX hosts, each end owned as soon as it exists.
 */
#include "console/owned_fd.hpp"

#ifndef _WIN32
#include <fcntl.h>

namespace drvlib::console {

OwnedPipe OwnedPipe::open(int flags) {
  int ends[2];
  if (::pipe2(ends, flags) != 0) return {};
  return {OwnedFd(ends[0]), OwnedFd(ends[1])};
}

}  // namespace drvlib::console
#endif
