#include "files/close_range.hpp"

#include <unistd.h>

namespace drvlib::files {

bool hostClosesRanges() { return true; }

// close_range(2), from Linux 5.9 (and the C library's wrapper from glibc
// 2.34): an older kernel says ENOSYS, a filter that knows it not EPERM.
int closeDescriptorRange(int first, int last) {
  return ::close_range(static_cast<unsigned>(first),
                       static_cast<unsigned>(last), 0);
}

}  // namespace drvlib::files
