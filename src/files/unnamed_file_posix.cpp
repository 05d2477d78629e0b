#include "files/unnamed_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace drvlib::files {

int openUnnamed(int dirFd) {
  int fd = -1;
  do {
    fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int linkUnnamed(int fd, int dirFd, const char* name) {
  // The open file itself, by its descriptor alone where the kernel lets
  // this process (a privilege, or a kernel that asks none); else through
  // its entry in /proc, which costs a walk of /proc each time.
  static bool byDescriptor = true;
  if (byDescriptor) {
    if (::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    byDescriptor = false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dirFd, name, AT_SYMLINK_FOLLOW);
}

}  // namespace drvlib::files
