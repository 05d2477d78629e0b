#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "files/unnamed_file.hpp"

namespace drvlib::files {

int openUnnamed(int dirFd) {
  int fd = -1;
  do {
    fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int linkUnnamed(int fd, int dirFd, const char* name) {
  // The open file itself, through its entry in /proc: linking it by
  // descriptor alone (AT_EMPTY_PATH) needs a privilege.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dirFd, name, AT_SYMLINK_FOLLOW);
}

}  // namespace drvlib::files
