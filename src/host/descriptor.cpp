#include "host/descriptor.hpp"

#include <cerrno>

namespace drvlib::host {

bool Fd::close() {
  const int fd = fd_;
  DescriptorCloser* closer = closer_;
  fd_ = -1;
  closer_ = nullptr;
  if (fd < 0 || closer == nullptr) return true;
  return closer->close(fd) == 0;
}

void Fd::closeQuietly() noexcept {
  // Runs while a failure is on its way out: the errno it was reported with
  // is kept.
  const int saved = errno;
  close();
  errno = saved;
}

}  // namespace drvlib::host
