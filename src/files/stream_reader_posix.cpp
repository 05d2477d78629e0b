#include "files/stream_reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace drvlib::files {

// A terminal is a character device that answers as one; /dev/null is a
// character device that no one reads.
bool isReadAsItComes(HostFiles& host, int fd) {
  struct stat info {};
  return host.stat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
         ::isatty(fd) == 1;
}

}  // namespace drvlib::files
