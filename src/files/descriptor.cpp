#include "files/descriptor.hpp"

#include <cerrno>

namespace drvlib::files {

bool Fd::close() {
  const int fd = fd_;
  HostFiles* host = host_;
  fd_ = -1;
  host_ = nullptr;
  if (fd < 0 || host == nullptr) return true;
  return host->close(fd) == 0;
}

void Fd::closeQuietly() noexcept {
  // Runs while a failure is on its way out: the errno it was reported with
  // is kept.
  const int saved = errno;
  close();
  errno = saved;
}

}  // namespace drvlib::files
