// One positioned write of several pieces, back to back from `offset`: the
// host's pwritev where it keeps to it.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>

namespace drvlib::files {

// The bytes moved, which may end anywhere, as a short write does; -1 with
// errno set when the host refuses.
ssize_t positionedWriteV(int fd, const iovec* pieces, int count,
                         std::int64_t offset);

}  // namespace drvlib::files
