// The real host files with chosen faults: "the n-th call of kind K fails with
// errno E" (or, for a write, takes only so many bytes), and a count of the
// calls of each kind.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "files/host_files_posix.hpp"

namespace drvlib::testkit {

enum class HostCall {
  kOpenFile,  // an open of a file: not of a directory, not a name probe
  kRead,
  kWrite,  // positioned or appending
  kTruncate,
  kClose,
  kCloseRange,  // consecutive descriptors closed in one call
  kStat,        // a look at what an open file or an entry is
  kList,
  kRename,  // a replacement put in place
  kRemove,
};
inline constexpr std::size_t kHostCallKinds = 10;

// Every call of the kind from the n-th on.
inline constexpr int kEveryCall = -1;

class FaultyHostFiles final : public files::HostFiles {
 public:
  // The `nth` call of `call` (counted from 1) and the `count` - 1 after it
  // fail with `error`.
  FaultyHostFiles& fail(HostCall call, int nth, int error, int count = 1);
  // The `nth` write and the `count` - 1 after it take at most `bytes` bytes.
  FaultyHostFiles& shortWrites(int nth, std::size_t bytes,
                               int count = kEveryCall);

  int calls(HostCall call) const {
    return counts_[static_cast<std::size_t>(call)];
  }
  // The access of each file open, in order, as the POSIX access mode that
  // gives it (O_RDONLY, O_WRONLY, O_RDWR).
  const std::vector<int>& openModes() const { return openModes_; }

  int openFile(int dirFd, const char* name, files::Opening how) override;
  int openDirectory(int dirFd, const char* name) override;
  ssize_t readAt(int fd, void* data, std::size_t size,
                 std::int64_t offset) override;
  ssize_t writeAt(int fd, const void* data, std::size_t size,
                  std::int64_t offset) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int truncate(int fd, std::int64_t length) override;
  int close(int fd) override;
  int closeRange(int first, int last) override;
  int describe(int fd, files::FileFacts& facts) override;
  int describeEntry(int dirFd, const char* name, files::Links links,
                    files::FileFacts& facts) override;
  int listDirectory(int dirFd, std::vector<std::string>& names) override;
  int replaceByRename(int dirFd, const char* from, const char* to,
                      bool keepExisting) override;
  int keepPermissionsOf(int fd, int dirFd, const char* name) override {
    return real_.keepPermissionsOf(fd, dirFd, name);
  }
  int removeAt(int dirFd, const char* name) override;
  int makeDirectories(const std::string& path) override;
  bool keepStandardStreamsOpen() override;

 private:
  struct Fault {
    HostCall call;
    int first;
    int count;
    int error;
    std::optional<std::size_t> takes;
  };
  // Counts the call; the fault that applies to it, if any.
  const Fault* count(HostCall call);
  static int failWith(int error);

  std::vector<Fault> faults_;
  std::array<int, kHostCallKinds> counts_{};
  std::vector<int> openModes_;
  files::PosixHostFiles real_;
};

}  // namespace drvlib::testkit
