// The writes of an open file: unbuffered at a position in binary access,
// through the output buffer in output access and on a text stream, and
// byte by byte to a device.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "breaks/break_check.hpp"
#include "files/host_errors.hpp"
#include "files/host_streams.hpp"
#include "files/open_file.hpp"

namespace drvlib::files {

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
  buffer_.clear();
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
  buffer_.handOn([&](const std::uint8_t* data, std::size_t size) {
    writeThrough(data, size, step);
  });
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
  auto handOn = [&](const std::uint8_t* data, std::size_t size) {
    writeThrough(data, size, step);
  };
  if (kind_ == FileKind::kTextStream) {
    // Lines are handed over whole, so a CR LF never falls apart between
    // two writes. Standard output carries the host's own line ends.
    buffer_.appendText(bytes, hostLineEnd() == "\r\n", handOn);
    if (handOnEachWrite_) flushBuffer(step);
    return;
  }
  if (access_ == Access::kOutput) {
    buffer_.append(bytes, kOutputBufferSize, handOn);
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
      !open_ || most > buffer_.capacity() - buffer_.size()) {
    return nullptr;
  }
  return reinterpret_cast<char*>(buffer_.end());
}

void OpenFile::takeLine(const char* end, Step step) {
  checkBreak();
  const auto used = static_cast<std::size_t>(
      end - reinterpret_cast<const char*>(buffer_.data()));
  // As write takes a line: each block that fills is written out, and what
  // follows it in the line is dropped when that write fails.
  std::size_t done = 0;
  std::uint8_t* const held = buffer_.data();
  while (used - done >= kOutputBufferSize) {
    buffer_.clear();
    writeThrough(held + done, kOutputBufferSize, step);
    done += kOutputBufferSize;
  }
  if (done != 0) std::copy(held + done, held + used, held);
  buffer_.setSize(used - done);
}

void OpenFile::setPosition(std::int64_t position, Step step) {
  checkBreak();
  if (position < 1) raiseFailure(FailureCode::kBadRecordNumber, step);
  position_ = position;
}

}  // namespace drvlib::files
