/*
 * Copies the bytes a descriptor still gives into a nameless temporary file, handing spoolBlocks a
 * reader that takes up interrupted reads again.
 */
#include "files/library_spool.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "breaks/break_check.hpp"

namespace drvlib::files {

namespace {

// An unnamed file in the temporary directory: O_TMPFILE where the file
// system has it, else a named one removed at once.
int openUnnamedFile() {
  const char* directory = ::getenv("TMPDIR");
  if (directory == nullptr || *directory == '\0') directory = "/tmp";
  const int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these errors tell that O_TMPFILE is not offered here (a kernel that doesn't know it can
  // give EISDIR); another, such as EACCES, goes to the caller in errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return fd;
  }
  std::string pattern = std::string(directory) + "/.drvlib-XXXXXX.tmp";
  // 4 is the length of ".tmp", left as it stands behind the X's.
  const int named = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (named >= 0) ::unlink(pattern.c_str());
  return named;
}

}  // namespace

Spooled spoolToTemporaryFile(HostFiles& host, int fd) {
  Fd spool(host, openUnnamedFile());
  if (!spool.valid()) return {Fd(), errno};
  return spoolBlocks(host, std::move(spool),
                     [fd](char* data, std::size_t size) {
                       for (;;) {
                         const ssize_t got = ::read(fd, data, size);
                         if (got >= 0 || errno != EINTR)
                           return static_cast<std::int64_t>(got);
                         // A signal came before any byte: the break checks run before the next
                         // read, which may block again.
                         breakIfGivenUp();
                         checkBreak();
                       }
                     });
}

}  // namespace drvlib::files
