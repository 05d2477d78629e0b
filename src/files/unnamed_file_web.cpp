// The web host's file systems make no unnamed file: every file is written
// under a temporary name.
#include "files/unnamed_file.hpp"

#include <cerrno>

namespace drvlib::files {

int openUnnamed(int) {
  errno = EOPNOTSUPP;
  return -1;
}

int linkUnnamed(int, int, const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

}  // namespace drvlib::files
