/*
 * Copies a forward-only source into a temporary file block by block, `copied` being also the next
 * write position.
 */
#include "files/library_spool.hpp"

#include <cerrno>
#include <utility>
#include <vector>

#include "breaks/break_check.hpp"

namespace drvlib::files {

Spooled spoolBlocks(HostFiles& host, Fd spool, const SpoolRead& read) {
  std::vector<char> block(1 << 16);
  std::int64_t copied = 0;
  while (copied < kSpoolLimit) {
    checkBreak();
    const std::int64_t got = read(block.data(), block.size());
    // The result takes errno before `spool` is destroyed, so closing the file cannot replace the
    // cause.
    if (got < 0) return {Fd(), errno};
    if (got == 0) break;
    const ssize_t put = host.writeAt(spool.get(), block.data(),
                                     static_cast<std::size_t>(got), copied);
    // A short write: the disk is full.
    if (put != got) return {Fd(), put >= 0 ? ENOSPC : errno};
    copied += got;
  }
  return {std::move(spool), 0};
}

}  // namespace drvlib::files
