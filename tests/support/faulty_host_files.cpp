#include "support/faulty_host_files.hpp"

#include <fcntl.h>

#include <cerrno>

namespace drvlib::testkit {

FaultyHostFiles& FaultyHostFiles::fail(HostCall call, int nth, int error,
                                       int count) {
  faults_.push_back({call, nth, count, error, std::nullopt});
  return *this;
}

FaultyHostFiles& FaultyHostFiles::shortWrites(int nth, std::size_t bytes,
                                              int count) {
  faults_.push_back({HostCall::kWrite, nth, count, 0, bytes});
  return *this;
}

const FaultyHostFiles::Fault* FaultyHostFiles::count(HostCall call) {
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

int FaultyHostFiles::openAt(int dirFd, const char* name, int flags,
                            mode_t mode) {
  if ((flags & (O_PATH | O_DIRECTORY)) == 0) {
    openModes_.push_back(flags & O_ACCMODE);
    if (const Fault* fault = count(HostCall::kOpenFile)) {
      return failWith(fault->error);
    }
  }
  return real_.openAt(dirFd, name, flags, mode);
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
    if (size > *fault->takes) size = *fault->takes;
  }
  return real_.writeAt(fd, data, size, offset);
}

ssize_t FaultyHostFiles::write(int fd, const void* data, std::size_t size) {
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
    return failWith(fault->error);
  }
  return real_.close(fd);
}

int FaultyHostFiles::stat(int fd, struct stat* info) {
  if (const Fault* fault = count(HostCall::kStat))
    return failWith(fault->error);
  return real_.stat(fd, info);
}

int FaultyHostFiles::listDirectory(int dirFd, std::vector<std::string>& names) {
  if (const Fault* fault = count(HostCall::kList))
    return failWith(fault->error);
  return real_.listDirectory(dirFd, names);
}

int FaultyHostFiles::replaceByRename(int dirFd, const char* from,
                                     const char* to, bool keepExisting) {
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

}  // namespace drvlib::testkit
