#include "files/library_spool.hpp"

#include <cerrno>
#include <vector>

#include "breaks/break_check.hpp"

namespace drvlib::files {

int spoolBlocks(HostFiles& host, int spool, const SpoolRead& read) {
  std::vector<char> block(1 << 16);
  std::int64_t copied = 0;
  try {
    while (copied < kSpoolLimit) {
      checkBreak();
      const std::int64_t got = read(block.data(), block.size());
      if (got < 0) break;
      if (got == 0) return spool;
      const ssize_t put = host.writeAt(spool, block.data(),
                                       static_cast<std::size_t>(got), copied);
      if (put != got) {
        if (put >= 0) errno = ENOSPC;  // a short write: the disk is full
        break;
      }
      copied += got;
    }
    if (copied >= kSpoolLimit) return spool;
  } catch (...) {
    host.close(spool);
    throw;
  }
  const int error = errno;
  host.close(spool);
  errno = error;
  return -1;
}

}  // namespace drvlib::files
