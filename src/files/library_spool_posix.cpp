#include "files/library_spool.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "failure/break_check.hpp"

namespace drvlib::files {

namespace {

// An unnamed file in the temporary directory: O_TMPFILE where the file
// system has it, else a named one removed at once.
int openUnnamedFile() {
  const char* directory = ::getenv("TMPDIR");
  if (directory == nullptr || *directory == '\0') directory = "/tmp";
  const int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  std::string pattern = std::string(directory) + "/.drvlib-XXXXXX.tmp";
  const int named = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

}  // namespace

int spoolToTemporaryFile(HostFiles& host, int fd) {
  const int spool = openUnnamedFile();
  if (spool < 0) return -1;
  std::vector<char> block(1 << 16);
  std::int64_t copied = 0;
  try {
    while (copied < kSpoolLimit) {
      checkBreak();
      const ssize_t got = ::read(fd, block.data(), block.size());
      if (got < 0) {
        if (errno != EINTR) break;
        breakIfGivenUp();
        continue;
      }
      if (got == 0) return spool;
      const ssize_t put = host.writeAt(spool, block.data(),
                                       static_cast<std::size_t>(got), copied);
      if (put != got) {
        if (put >= 0) errno = ENOSPC;  // a short write: the disk is full
        break;
      }
      copied += got;
    }
    if (copied >= kSpoolLimit) return spool;
  } catch (...) {
    ::close(spool);
    throw;
  }
  const int error = errno;
  ::close(spool);
  errno = error;
  return -1;
}

}  // namespace drvlib::files
