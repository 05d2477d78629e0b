#include "files/close_range.hpp"

#include <cerrno>

namespace drvlib::files {

// The page's file system closes one descriptor at a time.
bool hostClosesRanges() { return false; }

int closeDescriptorRange(int, int) {
  errno = ENOSYS;
  return -1;
}

}  // namespace drvlib::files
