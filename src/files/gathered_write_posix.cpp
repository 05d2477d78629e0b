/*
 * Passes the pieces straight to pwritev, which leaves the descriptor's own file offset unmoved.
 */
#include "files/gathered_write.hpp"

namespace drvlib::files {

ssize_t positionedWriteV(int fd, const iovec* pieces, int count,
                         std::int64_t offset) {
  return ::pwritev(fd, pieces, count, static_cast<off_t>(offset));
}

}  // namespace drvlib::files
