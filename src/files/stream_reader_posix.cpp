#include "files/stream_reader.hpp"

#include <unistd.h>

namespace drvlib::files {

// A terminal is a character device that answers as one; /dev/null is a
// character device that no one reads.
bool isReadAsItComes(HostFiles& host, int fd) {
  FileFacts info;
  return host.describe(fd, info) == 0 &&
         info.kind == EntryKind::kCharacterDevice && ::isatty(fd) == 1;
}

}  // namespace drvlib::files
