// The one owner of each descriptor the console opens for itself: the
// terminal, and the pipes of its helpers. Moving hands it over; the
// destructor closes it. The console sits beside the files layer, not above
// it, so it keeps this small owner rather than files::Fd, which closes
// through the files' host seam for their fault tests.
#pragma once

#include <utility>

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
  void reset() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace drvlib::console
