#include "files/host_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "failure/break_check.hpp"
#include "files/gathered_write.hpp"
#include "files/rename_no_replace.hpp"

namespace drvlib::files {

namespace {

// A call that a signal interrupted is made again, unless a break has been
// pending for too long: then the step ends as the break, and the
// interruption is no failure of its own. A transfer that the signal cut
// short ends the same way.
template <typename Call>
auto untilDone(std::size_t size, Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0) {
      if (static_cast<std::size_t>(result) < size) breakIfGivenUp();
      return result;
    }
    if (errno != EINTR) return result;
    breakIfGivenUp();
  }
}

constexpr std::size_t kNoTransfer = 0;

}  // namespace

int PosixHostFiles::openAt(int dirFd, const char* name, int flags,
                           mode_t mode) {
  return untilDone(kNoTransfer, [&] {
    return ::openat(dirFd, name, flags | O_CLOEXEC, mode);
  });
}

ssize_t PosixHostFiles::readAt(int fd, void* data, std::size_t size,
                               std::int64_t offset) {
  return untilDone(size, [&] {
    return ::pread(fd, data, size, static_cast<off_t>(offset));
  });
}

ssize_t PosixHostFiles::writeAt(int fd, const void* data, std::size_t size,
                                std::int64_t offset) {
  return untilDone(size, [&] {
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
  });
}

ssize_t PosixHostFiles::writeGatheredAt(int fd,
                                        std::span<const WritePiece> pieces,
                                        std::int64_t offset) {
  // A file's header and body: a handful of pieces, well below IOV_MAX.
  constexpr std::size_t kMostPieces = 16;
  if (pieces.size() > kMostPieces) {
    return HostFiles::writeGatheredAt(fd, pieces, offset);
  }
  std::array<iovec, kMostPieces> vector{};
  std::size_t size = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    vector[i].iov_base = const_cast<void*>(pieces[i].data);
    vector[i].iov_len = pieces[i].size;
    size += pieces[i].size;
  }
  return untilDone(size, [&] {
    return positionedWriteV(fd, vector.data(), static_cast<int>(pieces.size()),
                            offset);
  });
}

ssize_t PosixHostFiles::write(int fd, const void* data, std::size_t size) {
  return untilDone(size, [&] { return ::write(fd, data, size); });
}

int PosixHostFiles::truncate(int fd, std::int64_t length) {
  return untilDone(kNoTransfer,
                   [&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
}

int PosixHostFiles::close(int fd) { return ::close(fd); }

int PosixHostFiles::stat(int fd, struct stat* info) {
  return ::fstat(fd, info);
}

int PosixHostFiles::statAt(int dirFd, const char* name, struct stat* info) {
  return ::fstatat(dirFd, name, info, 0);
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

int PosixHostFiles::replaceByRename(int dirFd, const char* from, const char* to,
                                    bool keepExisting) {
  if (keepExisting) return renameNoReplace(dirFd, from, to);
  // The permission bits a user gave the file being replaced stay its own;
  // set-user and set-group bits never pass to new content.
  struct stat old {};
  if (::fstatat(dirFd, to, &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode)) {
    ::fchmodat(dirFd, from, old.st_mode & 01777, 0);
  }
  return ::renameat(dirFd, from, dirFd, to);
}

int PosixHostFiles::removeAt(int dirFd, const char* name) {
  return ::unlinkat(dirFd, name, 0);
}

}  // namespace drvlib::files
