/*
 * Closes a descriptor through the C runtime and forgets its number.
 */
#include <io.h>

#include "console/owned_fd.hpp"

namespace drvlib::console {

void OwnedFd::reset() noexcept {
  if (fd_ < 0) return;
  _close(fd_);
  fd_ = -1;
}

}  // namespace drvlib::console
