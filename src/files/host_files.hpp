// The host's file services, behind one small interface so that tests can
// fail a chosen call with a chosen errno. PosixHostFiles is the real one;
// every path is opened relative to a directory descriptor (openat), never by
// changing the process's directory.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace drvlib::files {

// One piece of a gathered write.
struct WritePiece {
  const void* data;
  std::size_t size;
};

// Each call gives its result, or -1 with errno set, like the POSIX call. The
// real one makes a call that a signal interrupted again, unless a break has
// waited too long for it: then it throws BreakRun.
class HostFiles {
 public:
  virtual ~HostFiles() = default;
  virtual int openAt(int dirFd, const char* name, int flags, mode_t mode) = 0;
  virtual ssize_t readAt(int fd, void* data, std::size_t size,
                         std::int64_t offset) = 0;
  virtual ssize_t writeAt(int fd, const void* data, std::size_t size,
                          std::int64_t offset) = 0;
  // The pieces one after the other from `offset`, as one positioned write
  // (pwritev): the bytes moved, which may end anywhere, as a short write
  // does. This one moves the first piece that is not empty alone, a short
  // count that a caller goes on from; a host that can do better does.
  virtual ssize_t writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                                  std::int64_t offset);
  // Appends at the descriptor's own offset (listings and devices).
  virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
  virtual int truncate(int fd, std::int64_t length) = 0;
  virtual int close(int fd) = 0;
  virtual int stat(int fd, struct stat* info) = 0;
  // The entry `name` of `dirFd`, followed when it is a link, without
  // opening it for reading; by default through a descriptor of the name
  // alone.
  virtual int statAt(int dirFd, const char* name, struct stat* info);
  // The names in a directory, "." and ".." left out.
  virtual int listDirectory(int dirFd, std::vector<std::string>& names) = 0;
  // Puts the closed, complete file `from` in place of `to`, both entries of
  // `dirFd`, in one step: `to` names the old file or the new one, never a
  // part. An entry `to` of any kind (a symbolic link too) is replaced, never
  // followed, and a replaced file's permission bits carry over. With
  // `keepExisting` an existing `to` refuses with EEXIST and stays.
  virtual int replaceByRename(int dirFd, const char* from, const char* to,
                              bool keepExisting) = 0;
  // Removes the entry `name` of `dirFd` (a file, never a directory).
  virtual int removeAt(int dirFd, const char* name) = 0;
};

class PosixHostFiles final : public HostFiles {
 public:
  int openAt(int dirFd, const char* name, int flags, mode_t mode) override;
  ssize_t readAt(int fd, void* data, std::size_t size,
                 std::int64_t offset) override;
  ssize_t writeAt(int fd, const void* data, std::size_t size,
                  std::int64_t offset) override;
  ssize_t writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                          std::int64_t offset) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int truncate(int fd, std::int64_t length) override;
  int close(int fd) override;
  int stat(int fd, struct stat* info) override;
  int statAt(int dirFd, const char* name, struct stat* info) override;
  int listDirectory(int dirFd, std::vector<std::string>& names) override;
  int replaceByRename(int dirFd, const char* from, const char* to,
                      bool keepExisting) override;
  int removeAt(int dirFd, const char* name) override;
};

}  // namespace drvlib::files
