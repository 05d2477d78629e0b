#include "files/host_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace drvlib::files {

int PosixHostFiles::openAt(int dirFd, const char* name, int flags,
                           mode_t mode) {
  int fd;
  do {
    fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t PosixHostFiles::readAt(int fd, void* data, std::size_t size,
                               std::int64_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t PosixHostFiles::writeAt(int fd, const void* data, std::size_t size,
                                std::int64_t offset) {
  ssize_t n;
  do {
    n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t PosixHostFiles::write(int fd, const void* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

int PosixHostFiles::truncate(int fd, std::int64_t length) {
  int r;
  do {
    r = ::ftruncate(fd, static_cast<off_t>(length));
  } while (r < 0 && errno == EINTR);
  return r;
}

int PosixHostFiles::close(int fd) { return ::close(fd); }

int PosixHostFiles::stat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}

int PosixHostFiles::listDirectory(int dirFd, std::vector<std::string>& names) {
  names.clear();
  // fdopendir takes over the descriptor it is given, so hand it a copy.
  const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return -1;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int saved = errno;
    ::close(copy);
    errno = saved;
    return -1;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
    errno = 0;
  }
  const int saved = errno;
  ::closedir(dir);
  errno = saved;
  return saved == 0 ? 0 : -1;
}

}  // namespace drvlib::files
