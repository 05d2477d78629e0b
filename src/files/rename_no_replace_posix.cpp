#include "files/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace drvlib::files {

int renameNoReplace(int dirFd, const char* from, const char* to) {
  // RENAME_NOREPLACE decides in one step whether `to` exists; where the
  // file system lacks it, a hard link does the same, and the temporary
  // name is taken away after it.
  if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  if (::linkat(dirFd, from, dirFd, to, 0) != 0) return -1;
  ::unlinkat(dirFd, from, 0);
  return 0;
}

}  // namespace drvlib::files
