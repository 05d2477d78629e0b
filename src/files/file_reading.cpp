// The reads of an open file: positioned reads of records and counted bytes,
// each served from a block read ahead when the file reads in blocks.
#include <algorithm>
#include <cerrno>
#include <new>

#include "breaks/break_check.hpp"
#include "files/open_file.hpp"

namespace drvlib::files {

// Goes on after short reads until size bytes are in or the file ends, so a result below size means
// end of file. A failure gives -1 even after some bytes arrived, with errno left for the caller;
// kinds other than disk read as empty.
ssize_t OpenFile::tryReadAt(std::uint8_t* data, std::size_t size,
                            std::int64_t offset) {
  std::size_t got = 0;
  if (kind_ != FileKind::kDisk) return 0;
  while (got < size) {
    const ssize_t n = hostReadAt(data + got, size - got,
                                 offset + static_cast<std::int64_t>(got));
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

std::size_t OpenFile::readAt(std::uint8_t* data, std::size_t size,
                             std::int64_t offset, Step step) {
  const ssize_t got = tryReadAt(data, size, offset);
  if (got < 0) failTransfer(errno, step);
  return static_cast<std::size_t>(got);
}

// Direct reads and both block fills go to the host through here, so hostReads_ counts each
// request, failed ones too.
ssize_t OpenFile::hostReadAt(std::uint8_t* data, std::size_t size,
                             std::int64_t offset) {
  ++hostReads_;
  return host_->readAt(fd_.get(), data, size, offset);
}

// Binary writes call this first; otherwise a later read could be served bytes from before the
// write.
void OpenFile::dropReadAhead() {
  recordBlock_.drop();
  countedBlock_.drop();
}

void OpenFile::readRecord(std::optional<std::int64_t> position,
                          std::span<std::uint8_t> out, Step step) {
  checkBreak();
  const std::int64_t start = position.value_or(position_);
  if (start < 1) raiseFailure(FailureCode::kBadRecordNumber, step);
  const std::int64_t offset = start - 1;
  std::size_t got = 0;
  if (readAheadSize_ == 0 || kind_ != FileKind::kDisk) {
    got = readAt(out.data(), out.size(), offset, step);
  } else {
    bool served = true;
    if (!recordBlock_.holds(offset, out.size())) {
      // A record longer than the read-ahead still gets a block that can hold it whole.
      const std::size_t wanted = std::max(readAheadSize_, out.size());
      const ssize_t arrived = recordBlock_.fill(
          offset, wanted,
          [this](std::uint8_t* data, std::size_t size, std::int64_t at) {
            return hostReadAt(data, size, at);
          });
      if (arrived < 0) failTransfer(errno, step);
      // A record that only began to arrive is read on to its end or the
      // file's.
      served = arrived == 0 || static_cast<std::size_t>(arrived) >= out.size();
    }
    if (served) {
      const std::span<const std::uint8_t> bytes =
          recordBlock_.view(offset, out.size());
      got = bytes.size();
      std::copy(bytes.begin(), bytes.end(), out.begin());
    } else {
      got = readAt(out.data(), out.size(), offset, step);
    }
  }
  // With 50 bytes left for a 128-byte record, the last 78 are cleared here, so nothing stale stays
  // in out.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(),
            std::uint8_t{0});
  // The position moves by the whole record even where the file ended early: 128 bytes from
  // position 513 leave 641.
  position_ = start + static_cast<std::int64_t>(out.size());
}

std::size_t OpenFile::readCounted(std::int32_t count,
                                  std::vector<std::uint8_t>& buffer,
                                  Step step) {
  checkBreak();
  if (count < 0) raiseFailure(FailureCode::kIllegalFunctionCall, step);
  const auto wanted = static_cast<std::size_t>(count);
  try {
    // The buffer only grows here, so it may be longer than the bytes read; the returned count
    // marks where they end.
    if (buffer.size() < wanted) buffer.resize(wanted);
  } catch (const std::bad_alloc&) {
    raiseFailure(FailureCode::kOutOfStringSpace, step, ENOMEM);
  }
  const std::size_t got = readAt(buffer.data(), wanted, position_ - 1, step);
  position_ += static_cast<std::int64_t>(got);
  return got;
}

// The span points into countedBlock_ or into buffer, whichever served, so it must be used before a
// later read or write reuses that storage.
std::span<const std::uint8_t> OpenFile::viewCounted(
    std::int32_t count, std::vector<std::uint8_t>& buffer, Step step) {
  // A negative count goes to readCounted for its refusal, before the cast below could turn it into
  // a huge size.
  if (readAheadSize_ == 0 || kind_ != FileKind::kDisk || count < 0) {
    const std::size_t got = readCounted(count, buffer, step);
    return {buffer.data(), got};
  }
  checkBreak();
  const auto wanted = static_cast<std::size_t>(count);
  const std::int64_t offset = position_ - 1;
  if (!countedBlock_.holds(offset, wanted)) {
    const std::size_t size = std::max(kCountedReadBlock, wanted);
    // Stays -1 when there is no memory for the block, which leads to the exact read below.
    ssize_t arrived = -1;
    try {
      arrived = countedBlock_.fill(
          offset, size,
          [this](std::uint8_t* data, std::size_t most, std::int64_t at) {
            return hostReadAt(data, most, at);
          });
    } catch (const std::bad_alloc&) {
      countedBlock_.drop();
    }
    // position_ has not moved yet, so the fallback starts at the same offset and moves it itself.
    if (arrived < 0 ||
        (arrived > 0 && static_cast<std::size_t>(arrived) < wanted)) {
      // The block could not be had, or holds only part of the bytes: the
      // exact bytes alone, as readCounted reads them, with the failure of
      // their own read if they have one.
      const std::size_t got = readCounted(count, buffer, step);
      return {buffer.data(), got};
    }
  }
  const std::span<const std::uint8_t> bytes =
      countedBlock_.view(offset, wanted);
  position_ += static_cast<std::int64_t>(bytes.size());
  return bytes;
}

}  // namespace drvlib::files
