#include "files/rename_no_replace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace drvlib::files {

int renameNoReplace(int dirFd, const char* from, const char* to) {
  // A hard link refuses an existing name in one step; a file system that
  // makes no links (the page's memory) has one writer, this run, and a
  // look before the rename is as good.
  if (::linkat(dirFd, from, dirFd, to, 0) == 0) {
    ::unlinkat(dirFd, from, 0);
    return 0;
  }
  if (errno == EEXIST) return -1;
  if (::faccessat(dirFd, to, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(dirFd, from, dirFd, to);
}

}  // namespace drvlib::files
