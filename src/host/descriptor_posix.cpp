/*
 * Closes descriptors through the system's own close and makes pipes whose two ends each own their
 * descriptor.
 */
#include "host/descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "host/pipe_posix.hpp"

namespace drvlib::host {

namespace {

class PosixCloser final : public DescriptorCloser {
 public:
  int close(int fd) override { return ::close(fd); }
};

}  // namespace

DescriptorCloser& nativeCloser() {
  // Static because a native Fd keeps this object's address.
  static PosixCloser closer;
  return closer;
}

Pipe Pipe::open(int flags) {
  int ends[2];
  if (::pipe2(ends, flags) != 0) return {};
  return {Fd::native(ends[0]), Fd::native(ends[1])};
}

}  // namespace drvlib::host
