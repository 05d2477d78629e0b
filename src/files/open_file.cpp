// What an open file is: its descriptor and kind, what the opener learnt of
// it, and its closing (the cut at the end of what was written, and the
// replacement put in place). The reads are in file_reading.cpp, the writes
// in file_writing.cpp.
#include "files/open_file.hpp"

#include <cerrno>
#include <utility>

#include "breaks/break_check.hpp"
#include "files/host_errors.hpp"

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
    buffer_.reserve(kTextStreamBlock);
  } else if (access_ == Access::kOutput && !device_) {
    buffer_.reserve(kOutputBufferSize + kLineRoom);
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

void OpenFile::close(Step step) {
  checkBreak();
  if (!open_) {
    closeUnfinished(step);
    return;
  }
  try {
    if (access_ == Access::kOutput && !device_) flushBuffer(step);
  } catch (const BreakRun&) {
    // A break gave up a write that stayed blocked: what it held is dropped,
    // no failure of its own, and the file is closed all the same (never
    // put in place) before the break ends the run.
    closeUnfinished(step);
    throw;
  }
  open_ = false;
  cutAtClose(step);
  if (replacement_) {
    replacement_->place(step, fd_.get(), [&] { closeDescriptor(step); });
  } else {
    closeDescriptor(step);
  }
}

Fd OpenFile::handOverDescriptor() {
  checkBreak();
  if (!open_) return Fd();
  open_ = false;
  buffer_.clear();
  return std::move(fd_);
}

void OpenFile::closeAtRunEnd(Step step) {
  if (open_ && access_ == Access::kOutput && !device_) {
    try {
      flushBuffer(step);
    } catch (const BreakRun&) {
      // The break that gave up a blocked write has ended the run already:
      // what the write held is dropped, and the file closed as any other.
    }
  }
  closeUnfinished(step);
}

void OpenFile::closeUnfinished(Step step) {
  if (open_) {
    open_ = false;
    cutAtClose(step);
    closeDescriptor(step);
  }
  // Closed at once after a full disk, a close that failed, or here: never
  // put in place.
  if (replacement_) replacement_->discard();
}

void OpenFile::cutAtClose(Step step) {
  buffer_.clear();
  if (!cutAtWrittenEnd()) {
    const int error = errno;
    fd_ = Fd();
    failTransfer(error, step);
  }
}

void OpenFile::closeDescriptor(Step step) {
  if (!fd_.close()) failTransfer(errno, step);
}

}  // namespace drvlib::files
