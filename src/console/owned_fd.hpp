// The one owner of each descriptor the console opens for itself: the
// terminal, and the pipes of its helpers. Moving hands it over; the
// destructor closes it. The console sits beside the files layer, not above
// it, so it keeps this small owner rather than files::Fd, which closes
// through the files' host seam for their fault tests.
#pragma once

#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace drvlib::console {

class OwnedFd {
 public:
  OwnedFd() = default;
  // Owns `fd`, or nothing when it is negative.
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~OwnedFd() { reset(); }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

  // Closes the descriptor, if any; what the close says is of no account to
  // the console (a terminal or a pipe of its own).
  void reset() noexcept {
    if (fd_ < 0) return;
#ifdef _WIN32
    _close(fd_);
#else
    ::close(fd_);
#endif
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

#ifndef _WIN32
// The two ends of a pipe, each with its owner.
struct OwnedPipe {
  OwnedFd readEnd;
  OwnedFd writeEnd;

  // A new pipe (pipe2 with `flags`); both ends invalid when the host
  // refuses one.
  static OwnedPipe open(int flags);
};
#endif

}  // namespace drvlib::console
