// A block read ahead of the reads that it serves: for a file nothing writes
// into while it is read (the library), one host read then brings the bytes
// of many small reads. What a read from the block gives is what the exact
// read would have given: the same bytes, and the end of the file where the
// block found it.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "files/read_block.hpp"

namespace drvlib::files {

class ReadAhead {
 public:
  // Whether the `size` bytes from byte offset `offset` are served from the
  // block: all of them are in it, or the file ended inside it at or after
  // `offset`.
  bool holds(std::int64_t offset, std::size_t size) const {
    const auto held = static_cast<std::int64_t>(block_.size());
    return offset >= start_ &&
           (offset + static_cast<std::int64_t>(size) <= start_ + held ||
            (hasEnd_ && offset <= start_ + held));
  }

  // Reads the block from `offset` again with one call of `read` (as
  // HostFiles::readAt: the bytes moved, 0 at the end, -1 refused) of
  // `size` bytes. What arrives short of `size` is taken as it stands; only
  // a read that gives nothing is the end of the file. Gives what `read`
  // gave; a refused read leaves the block empty.
  template <typename Read>
  ssize_t fill(std::int64_t offset, std::size_t size, Read&& read) {
    block_.resize(size);
    const ssize_t arrived = read(block_.data(), size, offset);
    block_.resize(arrived < 0 ? 0 : static_cast<std::size_t>(arrived));
    start_ = offset;
    hasEnd_ = arrived == 0;
    return arrived;
  }

  // Up to `size` bytes from `offset`, which holds() serves: fewer where the
  // file ends. The view holds until the next fill.
  std::span<const std::uint8_t> view(std::int64_t offset,
                                     std::size_t size) const {
    const auto from = static_cast<std::size_t>(offset - start_);
    return {block_.data() + from, std::min(size, block_.size() - from)};
  }

  // What is written makes the block stale.
  void drop() {
    block_.clear();
    hasEnd_ = false;
  }

 private:
  ReadBlock block_;
  std::int64_t start_ = 0;  // the byte offset of the block's first byte
  bool hasEnd_ = false;     // the file ended inside the block
};

}  // namespace drvlib::files
