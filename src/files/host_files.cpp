#include "files/host_files.hpp"

#include <fcntl.h>

#include <cerrno>

namespace drvlib::files {

ssize_t HostFiles::writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                                   std::int64_t offset) {
  for (const WritePiece& piece : pieces) {
    if (piece.size != 0) return writeAt(fd, piece.data, piece.size, offset);
  }
  return 0;
}

int HostFiles::statAt(int dirFd, const char* name, struct stat* info) {
  const int fd = openAt(dirFd, name, O_PATH, 0);
  if (fd < 0) return -1;
  const int result = stat(fd, info);
  const int error = errno;
  close(fd);
  errno = error;
  return result;
}

}  // namespace drvlib::files
