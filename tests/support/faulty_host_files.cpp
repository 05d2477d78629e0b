/*
 * Passes host file calls on to the real POSIX implementation, except where a fault set beforehand
 * applies. A call of a countable kind first goes through count(), which numbers it and looks for a
 * matching fault. A failing fault sets errno and returns -1, while a short write still reaches the
 * real files with a smaller size. Directory opens, directory creation and the standard stream
 * check are forwarded uncounted, so no fault can hit them.
 */
#include "support/faulty_host_files.hpp"

#include <fcntl.h>

#include <cerrno>

namespace drvlib::testkit {

FaultyHostFiles& FaultyHostFiles::fail(HostCall call, int nth, int error,
                                       int count) {
  // The empty last field marks this as a failure; the write methods test it to tell a failure from
  // a short write.
  faults_.push_back({call, nth, count, error, std::nullopt});
  return *this;
}

FaultyHostFiles& FaultyHostFiles::shortWrites(int nth, std::size_t bytes,
                                              int count) {
  // The error of 0 is never used, because a fault with a byte limit shortens the write instead of
  // failing it.
  faults_.push_back({HostCall::kWrite, nth, count, 0, bytes});
  return *this;
}

// Faults are tried in the order they were added and the first match wins, so an earlier one hides
// a later one that overlaps it. With first 2 and count 3, calls 2, 3 and 4 match, since n must
// stay below 5. The pointer leads into faults_, so adding another fault may invalidate it.
const FaultyHostFiles::Fault* FaultyHostFiles::count(HostCall call) {
  // The number rises even for calls that then fail, so a retry counts as the next call.
  const int n = ++counts_[static_cast<std::size_t>(call)];
  for (const Fault& fault : faults_) {
    if (fault.call == call && n >= fault.first &&
        (fault.count == kEveryCall || n < fault.first + fault.count)) {
      return &fault;
    }
  }
  return nullptr;
}

int FaultyHostFiles::failWith(int error) {
  errno = error;
  return -1;
}

namespace {

int accessModeOf(files::Opening how) {
  switch (how) {
    case files::Opening::kRead:
      return O_RDONLY;
    case files::Opening::kWrite:
    case files::Opening::kOutput:
    case files::Opening::kOutputEmptied:
      return O_WRONLY;
    case files::Opening::kReadWrite:
    case files::Opening::kCreateNew:
    case files::Opening::kReadWriteCreating:
      return O_RDWR;
  }
  return O_RDONLY;
}

}  // namespace

int FaultyHostFiles::openFile(int dirFd, const char* name, files::Opening how) {
  // Recorded before the fault check, so a refused open is listed too.
  openModes_.push_back(accessModeOf(how));
  if (const Fault* fault = count(HostCall::kOpenFile)) {
    return failWith(fault->error);
  }
  return real_.openFile(dirFd, name, how);
}

int FaultyHostFiles::openDirectory(int dirFd, const char* name) {
  return real_.openDirectory(dirFd, name);
}

ssize_t FaultyHostFiles::readAt(int fd, void* data, std::size_t size,
                                std::int64_t offset) {
  if (const Fault* fault = count(HostCall::kRead))
    return failWith(fault->error);
  return real_.readAt(fd, data, size, offset);
}

ssize_t FaultyHostFiles::writeAt(int fd, const void* data, std::size_t size,
                                 std::int64_t offset) {
  if (const Fault* fault = count(HostCall::kWrite)) {
    if (!fault->takes) return failWith(fault->error);
    // With a limit of 4, a 10-byte write puts 4 bytes in the file and a 3-byte write goes through
    // whole.
    if (size > *fault->takes) size = *fault->takes;
  }
  return real_.writeAt(fd, data, size, offset);
}

ssize_t FaultyHostFiles::write(int fd, const void* data, std::size_t size) {
  // Shares its counter with writeAt: a positioned write followed by an appending one are writes 1
  // and 2.
  if (const Fault* fault = count(HostCall::kWrite)) {
    if (!fault->takes) return failWith(fault->error);
    if (size > *fault->takes) size = *fault->takes;
  }
  return real_.write(fd, data, size);
}

int FaultyHostFiles::truncate(int fd, std::int64_t length) {
  if (const Fault* fault = count(HostCall::kTruncate)) {
    return failWith(fault->error);
  }
  return real_.truncate(fd, length);
}

int FaultyHostFiles::close(int fd) {
  if (const Fault* fault = count(HostCall::kClose)) {
    // The descriptor is gone all the same, as after a refused close(2).
    real_.close(fd);
    // errno is set after the real close, which could otherwise overwrite it.
    return failWith(fault->error);
  }
  return real_.close(fd);
}

int FaultyHostFiles::closeRange(int first, int last) {
  // Refused as an older kernel refuses it: nothing is closed.
  if (const Fault* fault = count(HostCall::kCloseRange)) {
    return failWith(fault->error);
  }
  return real_.closeRange(first, last);
}

int FaultyHostFiles::describe(int fd, files::FileFacts& facts) {
  if (const Fault* fault = count(HostCall::kStat))
    return failWith(fault->error);
  return real_.describe(fd, facts);
}

int FaultyHostFiles::describeEntry(int dirFd, const char* name,
                                   files::Links links,
                                   files::FileFacts& facts) {
  // Counted together with describe, so a fault's number runs across both.
  if (const Fault* fault = count(HostCall::kStat))
    return failWith(fault->error);
  return real_.describeEntry(dirFd, name, links, facts);
}

int FaultyHostFiles::listDirectory(int dirFd, std::vector<std::string>& names) {
  if (const Fault* fault = count(HostCall::kList))
    return failWith(fault->error);
  return real_.listDirectory(dirFd, names);
}

int FaultyHostFiles::replaceByRename(int dirFd, const char* from,
                                     const char* to, bool keepExisting) {
  // On a fault the real rename is not attempted, so both names stay as they were.
  if (const Fault* fault = count(HostCall::kRename)) {
    return failWith(fault->error);
  }
  return real_.replaceByRename(dirFd, from, to, keepExisting);
}

int FaultyHostFiles::removeAt(int dirFd, const char* name) {
  if (const Fault* fault = count(HostCall::kRemove)) {
    return failWith(fault->error);
  }
  return real_.removeAt(dirFd, name);
}

int FaultyHostFiles::makeDirectories(const std::string& path) {
  return real_.makeDirectories(path);
}

bool FaultyHostFiles::keepStandardStreamsOpen() {
  return real_.keepStandardStreamsOpen();
}

}  // namespace drvlib::testkit
