#include "files/host_files.hpp"

#include <cerrno>

namespace drvlib::files {

ssize_t HostFiles::writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                                   std::int64_t offset) {
  for (const WritePiece& piece : pieces) {
    if (piece.size != 0) return writeAt(fd, piece.data, piece.size, offset);
  }
  return 0;
}

int HostFiles::keepPermissionsOf(int, int, const char*) { return 0; }

int HostFiles::openUnnamed(int) {
  errno = EOPNOTSUPP;
  return -1;
}

int HostFiles::linkUnnamed(int, int, const char*) {
  errno = EOPNOTSUPP;
  return -1;
}

}  // namespace drvlib::files
