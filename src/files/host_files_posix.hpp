// The host's file services on POSIX: the calls relative to a directory
// descriptor (openat and its kind), each made again when a signal
// interrupted it. The unnamed files of one directory are made ahead, by a
// thread that lasts while the directory is written into (UnnamedStock).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/host_files.hpp"
#include "files/unnamed_stock.hpp"

namespace drvlib::files {

class PosixHostFiles final : public HostFiles {
 public:
  int openFile(int dirFd, const char* name, Opening how) override;
  int openDirectory(int dirFd, const char* name) override;
  ssize_t readAt(int fd, void* data, std::size_t size,
                 std::int64_t offset) override;
  ssize_t writeAt(int fd, const void* data, std::size_t size,
                  std::int64_t offset) override;
  ssize_t writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                          std::int64_t offset) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int truncate(int fd, std::int64_t length) override;
  int close(int fd) override;
  int closeRange(int first, int last) override;
  int describe(int fd, FileFacts& facts) override;
  int describeEntry(int dirFd, const char* name, Links links,
                    FileFacts& facts) override;
  int listDirectory(int dirFd, std::vector<std::string>& names) override;
  int replaceByRename(int dirFd, const char* from, const char* to,
                      bool keepExisting) override;
  int keepPermissionsOf(int fd, int dirFd, const char* name) override;
  int openUnnamed(int dirFd) override;
  int linkUnnamed(int fd, int dirFd, const char* name) override;
  void endUnnamed(int dirFd) override;
  int removeAt(int dirFd, const char* name) override;
  int makeDirectories(const std::string& path) override;
  bool keepStandardStreamsOpen() override;

 private:
  // The unnamed files of the directory being written into, made ahead.
  UnnamedStock unnamed_;
};

}  // namespace drvlib::files
