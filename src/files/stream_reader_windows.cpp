#include "files/stream_reader.hpp"

namespace drvlib::files {

// The console is a character device (so is NUL, which is written the same
// way: no one waits for it).
bool isReadAsItComes(HostFiles& host, int fd) {
  FileFacts info;
  return host.describe(fd, info) == 0 &&
         info.kind == EntryKind::kCharacterDevice;
}

}  // namespace drvlib::files
