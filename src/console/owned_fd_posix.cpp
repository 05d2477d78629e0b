/*
 * Closes descriptors and makes pipes through POSIX calls, each pipe end owned as soon as it
 * exists.
 */
#include "console/owned_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "console/owned_pipe_posix.hpp"

namespace drvlib::console {

void OwnedFd::reset() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

OwnedPipe OwnedPipe::open(int flags) {
  int ends[2];
  if (::pipe2(ends, flags) != 0) return {};
  return {OwnedFd(ends[0]), OwnedFd(ends[1])};
}

}  // namespace drvlib::console
