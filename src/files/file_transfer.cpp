#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "breaks/break_check.hpp"
#include "files/host_errors.hpp"
#include "files/host_streams.hpp"
#include "files/open_file.hpp"

namespace drvlib::files {

OpenFile::OpenFile(HostFiles& host, const DeviceSinks& sinks, Fd fd,
                   FileKind kind, Access access, bool device,
                   std::int64_t sizeAtOpen)
    : host_(&host),
      sinks_(&sinks),
      fd_(std::move(fd)),
      open_(true),
      device_(device),
      kind_(kind),
      access_(access),
      sizeAtOpen_(sizeAtOpen) {
  if (kind_ == FileKind::kTextStream) {
    buffer_.resize(kTextStreamBlock);
  } else if (access_ == Access::kOutput && !device_) {
    buffer_.resize(kOutputBufferSize + kLineRoom);
  }
}

void OpenFile::failTransfer(int error, Step step) {
  // A descriptor opened with less access than asked for refuses what it
  // lacks (EBADF; EINVAL for a cut): the cause is the first refusal.
  // Such a descriptor cannot cut the file either: its close at the end of
  // the run leaves it as it stands rather than report the refusal again.
  if (weakerAccessCause_ != 0 && (error == EBADF || error == EINVAL)) {
    cutAtClose_ = false;
    raiseFailure(openFailure(weakerAccessCause_, Access::kBinary, false), step,
                 weakerAccessCause_);
  }
  raiseFailure(transferFailure(error, device_), step, error);
}

bool OpenFile::cutAtWrittenEnd() {
  if (!cutAtClose_ || kind_ != FileKind::kDisk || device_ ||
      sizeAtOpen_ <= writtenEnd_) {
    return true;
  }
  return host_->truncate(fd_.get(), writtenEnd_) == 0;
}

void OpenFile::failWrite(int error, Step step) {
  // A full disk refuses the write outright once nothing more fits: that too
  // closes the file at once.
  if (!device_ && transferFailure(error, false) == FailureCode::kDiskFull) {
    failShortWrite(step, error);
  }
  failTransfer(error, step);
}

void OpenFile::failShortWrite(Step step, int error) {
  // The file is closed at once and keeps what fitted, and no more; the end
  // of the run does not touch it again.
  if (open_) cutAtWrittenEnd();
  open_ = false;
  buffered_ = 0;
  fd_ = Fd();
  raiseFailure(device_ ? FailureCode::kDeviceIoError : FailureCode::kDiskFull,
               step, error);
}

void OpenFile::writeToDevice(std::span<const std::uint8_t> bytes, Step step) {
  // A character device never receives 0x1A, which would end text there; the
  // wrapped screen starts a new line when a line reaches its width.
  std::array<std::uint8_t, 2 * kOutputBufferSize> out{};
  std::size_t used = 0;
  const unsigned width = kind_ == FileKind::kWrappedScreen
                             ? std::max(1U, sinks_->screenWidth())
                             : 0;
  auto flush = [&] {
    writeThrough(out.data(), used, step);
    used = 0;
  };
  for (const std::uint8_t byte : bytes) {
    if (byte == 0x1A) continue;
    if (width != 0) {
      if (byte == '\r' || byte == '\n') {
        column_ = 0;
      } else {
        if (column_ >= width) {
          out[used++] = '\r';
          out[used++] = '\n';
          column_ = 0;
        }
        ++column_;
      }
    }
    out[used++] = byte;
    if (used + 3 > out.size()) flush();
  }
  if (used > 0) flush();
}

void OpenFile::writeThrough(const std::uint8_t* data, std::size_t size,
                            Step step) {
  // A stream (a pipe, a terminal) may take a write in pieces too. A disk
  // file that takes part of a block is written on from where it stopped:
  // its next write meets the host's own refusal, which is reported as a
  // short write.
  std::size_t done = 0;
  bool shortBefore = false;
  while (done < size) {
    const ssize_t n = host_->write(fd_.get(), data + done, size - done);
    if (n < 0 && shortBefore) failShortWrite(step, errno);
    if (n < 0) failWrite(errno, step);
    if (n == 0) failShortWrite(step, ENOSPC);
    const bool whole = !device_ && kind_ != FileKind::kTextStream;
    shortBefore = whole && static_cast<std::size_t>(n) < size - done;
    done += static_cast<std::size_t>(n);
  }
}

void OpenFile::flushBuffer(Step step) {
  if (buffered_ == 0) return;
  const std::size_t size = buffered_;
  buffered_ = 0;
  writeThrough(buffer_.data(), size, step);
}

void OpenFile::write(std::span<const std::uint8_t> bytes, Step step) {
  checkBreak();
  if (bytes.empty() || kind_ == FileKind::kNull) {
    if (access_ == Access::kBinary) {
      position_ += static_cast<std::int64_t>(bytes.size());
    }
    return;
  }
  if (device_) {
    writeToDevice(bytes, step);
    return;
  }
  if (kind_ == FileKind::kTextStream) {
    // Lines are handed over whole, so a CR LF never falls apart between
    // two writes. Standard output carries the host's own line ends: a CR LF
    // loses its CR where that is LF alone, a LF alone gains one where that
    // is CR LF.
    const bool crLf = hostLineEnd() == "\r\n";
    auto put = [&](std::uint8_t byte) {
      buffer_[buffered_] = byte;
      buffered_ = buffered_ + 1;
      if (buffered_ == buffer_.size()) flushBuffer(step);
    };
    if (!crLf) {
      // Runs of bytes between the CRs go in whole.
      auto putRun = [&](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
          const std::size_t n = std::min(size, buffer_.size() - buffered_);
          std::copy_n(data, n,
                      buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
          buffered_ = buffered_ + n;
          data += n;
          size -= n;
          if (buffered_ == buffer_.size()) flushBuffer(step);
        }
      };
      const std::uint8_t* const end = bytes.data() + bytes.size();
      const std::uint8_t* from = bytes.data();
      while (from < end) {
        const auto* cr = static_cast<const std::uint8_t*>(
            std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
        if (cr == nullptr) {
          putRun(from, static_cast<std::size_t>(end - from));
          break;
        }
        const bool endsLine = cr + 1 < end && cr[1] == '\n';
        putRun(from, static_cast<std::size_t>(cr - from) + (endsLine ? 0 : 1));
        from = cr + 1;
      }
      if (handOnEachWrite_) flushBuffer(step);
      return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool endsLine =
          bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
      if (endsLine && !crLf) continue;
      if (crLf && bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
        put('\r');
      }
      put(bytes[i]);
    }
    if (handOnEachWrite_) flushBuffer(step);
    return;
  }
  if (access_ == Access::kOutput) {
    std::size_t taken = 0;
    while (taken < bytes.size()) {
      const std::size_t room = kOutputBufferSize - buffered_;
      const std::size_t n = std::min(room, bytes.size() - taken);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(taken), n,
                  buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
      buffered_ = buffered_ + n;
      taken += n;
      if (buffered_ == kOutputBufferSize) flushBuffer(step);
    }
    return;
  }
  dropReadAhead();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = host_->writeAt(fd_.get(), bytes.data() + done,
                                     bytes.size() - done, position_ - 1);
    // A short write is gone on with, as writePieces does.
    if (n < 0 && done != 0) failShortWrite(step, errno);
    if (n < 0) failWrite(errno, step);
    if (n == 0) failShortWrite(step, ENOSPC);
    position_ += n;
    writtenEnd_ = std::max(writtenEnd_, position_ - 1);
    done += static_cast<std::size_t>(n);
  }
}

void OpenFile::writePieces(std::span<const Piece> pieces) {
  std::array<WritePiece, 8> gathered{};
  if (access_ != Access::kBinary || kind_ != FileKind::kDisk || device_ ||
      pieces.size() > gathered.size()) {
    for (const Piece& piece : pieces) write(piece.bytes, piece.step);
    return;
  }
  checkBreak();
  dropReadAhead();
  // `next` is the first piece not yet written whole, `within` how much of
  // it is.
  std::size_t next = 0;
  std::size_t within = 0;
  auto skipWritten = [&] {
    while (next < pieces.size() && within == pieces[next].bytes.size()) {
      ++next;
      within = 0;
    }
  };
  skipWritten();
  bool shortBefore = false;
  while (next < pieces.size()) {
    std::size_t used = 0;
    for (std::size_t i = next; i < pieces.size(); ++i) {
      const std::size_t skip = i == next ? within : 0;
      gathered[used++] = {pieces[i].bytes.data() + skip,
                          pieces[i].bytes.size() - skip};
    }
    const Step step = pieces[next].step;
    const ssize_t n = host_->writeGatheredAt(
        fd_.get(), std::span<const WritePiece>(gathered.data(), used),
        position_ - 1);
    // A write that stopped short (a file-size limit, a disk filling up) is
    // gone on with from where it stopped: the host's own refusal then names
    // the cause. The short write is still a full disk where the cause is
    // told by its code alone.
    if (n < 0 && shortBefore) failShortWrite(step, errno);
    if (n < 0) failWrite(errno, step);
    position_ += n;
    writtenEnd_ = std::max(writtenEnd_, position_ - 1);
    // Where the bytes moved end: inside a piece is a short write of that
    // piece; where one ends, the next piece is written on.
    auto moved = static_cast<std::size_t>(n);
    while (moved > 0) {
      const std::size_t take =
          std::min(moved, pieces[next].bytes.size() - within);
      within += take;
      moved -= take;
      skipWritten();
    }
    if (n == 0) failShortWrite(step, ENOSPC);
    shortBefore = next < pieces.size() && within != 0;
  }
}

char* OpenFile::lineSpace(std::size_t most) {
  if (access_ != Access::kOutput || device_ || kind_ != FileKind::kDisk ||
      !open_ || most > buffer_.size() - buffered_) {
    return nullptr;
  }
  return reinterpret_cast<char*>(buffer_.data() + buffered_);
}

void OpenFile::takeLine(const char* end, Step step) {
  checkBreak();
  const auto used = static_cast<std::size_t>(
      end - reinterpret_cast<const char*>(buffer_.data()));
  // As write takes a line: each block that fills is written out, and what
  // follows it in the line is dropped when that write fails.
  std::size_t done = 0;
  while (used - done >= kOutputBufferSize) {
    buffered_ = 0;
    writeThrough(buffer_.data() + done, kOutputBufferSize, step);
    done += kOutputBufferSize;
  }
  if (done != 0) {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(done),
              buffer_.begin() + static_cast<std::ptrdiff_t>(used),
              buffer_.begin());
  }
  buffered_ = used - done;
}

void OpenFile::setPosition(std::int64_t position, Step step) {
  checkBreak();
  if (position < 1) raiseFailure(FailureCode::kBadRecordNumber, step);
  position_ = position;
}

void OpenFile::close(Step step) {
  checkBreak();
  finish(step, true);
}

void OpenFile::closeAtRunEnd(Step step) { finish(step, false); }

void OpenFile::finish(Step step, bool complete) {
  if (!open_) {
    // Closed at once after a full disk, or a close that failed: never put
    // in place.
    if (replacement_) replacement_->discard();
    return;
  }
  bool givenUp = false;
  if (access_ == Access::kOutput && !device_) {
    try {
      flushBuffer(step);
    } catch (const BreakRun&) {
      // A break gave up a write that stayed blocked: what it held is
      // dropped, no failure of its own, and the file is closed all the same
      // (and never put in place). Closed at its own step, the break then
      // ends the run; at the end of the run it has ended already.
      givenUp = true;
    }
  }
  open_ = false;
  buffered_ = 0;
  if (!cutAtWrittenEnd()) {
    const int error = errno;
    fd_ = Fd();
    failTransfer(error, step);
  }
  auto closeFile = [&] {
    if (!fd_.close()) failTransfer(errno, step);
  };
  if (replacement_ && complete && !givenUp) {
    replacement_->place(step, fd_.get(), closeFile);
  } else {
    closeFile();
    if (replacement_) replacement_->discard();
  }
  if (complete && givenUp) throw BreakRun{};
}

}  // namespace drvlib::files
