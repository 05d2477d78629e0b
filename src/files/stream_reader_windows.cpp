#include <sys/stat.h>

#include "files/stream_reader.hpp"

namespace drvlib::files {

// The console is a character device (so is NUL, which is written the same
// way: no one waits for it).
bool isReadAsItComes(HostFiles& host, int fd) {
  struct stat info {};
  return host.stat(fd, &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace drvlib::files
