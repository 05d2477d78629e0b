/*
 * Holds the answers of a host that lacks the optional services, and the free functions that turn a
 * call's -1 and errno into a value. A host overrides the defaults it can better; the refusing ones
 * set errno, so callers handle them like any other refusal. The wrappers read errno straight after
 * the call, before another call can change it.
 */
#include "files/host_files.hpp"

#include <cerrno>

namespace drvlib::files {

// With pieces of 0, 5 and 7 bytes, the 5 are written at `offset` and at most 5 is returned; the
// caller comes back for the 7.
ssize_t HostFiles::writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                                   std::int64_t offset) {
  for (const WritePiece& piece : pieces) {
    if (piece.size != 0) return writeAt(fd, piece.data, piece.size, offset);
  }
  // Reached when every piece is empty or there are none: no host call is made.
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

int HostFiles::closeRange(int, int) {
  errno = ENOSYS;
  return -1;
}

// Nothing to give up, as openUnnamed here makes no files.
void HostFiles::endUnnamed(int) {}

namespace {

// errno as a cause: a host that refused without one gives EBADF.
int refusal() { return errno != 0 ? errno : EBADF; }

}  // namespace

Described describedFile(HostFiles& host, int fd) {
  Described described;
  if (host.describe(fd, described.facts) != 0) described.error = refusal();
  return described;
}

Described describedEntry(HostFiles& host, int dirFd, const char* name,
                         Links links) {
  Described described;
  if (host.describeEntry(dirFd, name, links, described.facts) != 0) {
    described.error = refusal();
  }
  return described;
}

OpenedFd openedFile(HostFiles& host, int dirFd, const char* name, Opening how) {
  // The Fd owns the descriptor from the start, so no path out of here leaks it.
  OpenedFd opened{Fd(host, host.openFile(dirFd, name, how))};
  if (!opened.fd.valid()) opened.error = refusal();
  return opened;
}

OpenedFd openedDirectory(HostFiles& host, int dirFd, const char* name) {
  OpenedFd opened{Fd(host, host.openDirectory(dirFd, name))};
  if (!opened.fd.valid()) opened.error = refusal();
  return opened;
}

Moved movedAt(HostFiles& host, int fd, void* data, std::size_t size,
              std::int64_t offset) {
  const ssize_t n = host.readAt(fd, data, size, offset);
  // Tested before the cast, which would turn -1 into a huge count.
  if (n < 0) return {0, refusal()};
  return {static_cast<std::size_t>(n), 0};
}

}  // namespace drvlib::files
