// Emscripten's pwritev writes every piece at the same offset, each over the
// one before: the pieces are joined and written with one pwrite, which
// lands the same bytes and stops at the same byte as a gathered write.
#include "files/gathered_write.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace drvlib::files {

ssize_t positionedWriteV(int fd, const iovec* pieces, int count,
                         std::int64_t offset) {
  // One buffer for every file of the run (the web host has one thread):
  // once grown to the largest file it allocates no more.
  static std::vector<char> joined;
  joined.clear();
  for (int i = 0; i < count; ++i) {
    const auto* data = static_cast<const char*>(pieces[i].iov_base);
    joined.insert(joined.end(), data, data + pieces[i].iov_len);
  }
  return ::pwrite(fd, joined.data(), joined.size(), static_cast<off_t>(offset));
}

}  // namespace drvlib::files
