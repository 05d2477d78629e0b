/*
 * Carries out the file verbs with POSIX calls, resolving names against a directory descriptor that
 * hostDirectory first turns into what the host expects. Opens, positioned and plain transfers and
 * truncation pass through untilDone, which repeats a call after a signal; the other verbs call the
 * host or a helper once. Failures come back as -1 with errno set, except that makeDirectories
 * returns the error number itself. openUnnamed and endUnnamed work on the one stock in unnamed_,
 * so both must name the directory by the same translated descriptor.
 */
#include "files/host_files_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "breaks/break_check.hpp"
#include "files/close_range.hpp"
#include "files/gathered_write.hpp"
#include "files/rename_no_replace.hpp"
#include "files/unnamed_file.hpp"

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
      // A read of 512 bytes that returns 100 looks for a pending break here, and still returns 100
      // if there is none to act on. The end of a file looks the same as an interrupted transfer.
      if (static_cast<std::size_t>(result) < size) breakIfGivenUp();
      return result;
    }
    if (errno != EINTR) return result;
    breakIfGivenUp();
  }
}

// Given as the size by calls whose result is a descriptor or zero, not a byte count. No such
// result is below 0, so a successful open is never taken for a short transfer and its descriptor
// is always returned.
constexpr std::size_t kNoTransfer = 0;

// The host's own flags for each opening; every descriptor closes across an
// exec.
int flagsFor(Opening how) {
  switch (how) {
    case Opening::kRead:
      return O_RDONLY;
    case Opening::kWrite:
      return O_WRONLY;
    case Opening::kReadWrite:
      return O_RDWR;
    case Opening::kCreateNew:
      // O_EXCL refuses any existing name with EEXIST, even a symbolic link that points nowhere.
      return O_CREAT | O_EXCL | O_RDWR;
    case Opening::kReadWriteCreating:
      return O_CREAT | O_RDWR;
    case Opening::kOutput:
      // Without O_TRUNC the old bytes stay until they are overwritten, so a shorter output leaves
      // the old tail unless the caller truncates.
      return O_WRONLY | O_CREAT;
    case Opening::kOutputEmptied:
      return O_WRONLY | O_CREAT | O_TRUNC;
  }
  // Reached only by a value outside the enumeration; reading neither creates nor empties anything.
  return O_RDONLY;
}

int hostDirectory(int dirFd) {
  return dirFd == kProcessDirectory ? AT_FDCWD : dirFd;
}

// A new file's mode bits before the umask.
constexpr mode_t kNewFileMode = 0666;

}  // namespace

int PosixHostFiles::openFile(int dirFd, const char* name, Opening how) {
  return untilDone(kNoTransfer, [&] {
    return ::openat(hostDirectory(dirFd), name, flagsFor(how) | O_CLOEXEC,
                    kNewFileMode);
  });
}

// For search only: one that may be searched but not listed opens too.
int PosixHostFiles::openDirectory(int dirFd, const char* name) {
  return untilDone(kNoTransfer, [&] {
    // An O_PATH descriptor serves as the base for names but cannot be read, so listDirectory has
    // to open "." through it again.
    return ::openat(hostDirectory(dirFd), name,
                    O_PATH | O_DIRECTORY | O_CLOEXEC);
  });
}

ssize_t PosixHostFiles::readAt(int fd, void* data, std::size_t size,
                               std::int64_t offset) {
  return untilDone(size, [&] {
    // The offset goes with each call and the descriptor's own position does not move, so a
    // repeated call reads the same place.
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
  // The array below holds 16 entries; a 17th piece would run past it, so longer lists go to the
  // base class.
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
  // The size is the sum over all pieces: with 20 and 100 bytes, a result of 50 is short and ends
  // 30 bytes into the second piece, where the caller has to resume.
  return untilDone(size, [&] {
    return positionedWriteV(fd, vector.data(), static_cast<int>(pieces.size()),
                            offset);
  });
}

ssize_t PosixHostFiles::write(int fd, const void* data, std::size_t size) {
  // Writes at the descriptor's own position, which also works on pipes, where a positioned write
  // fails.
  return untilDone(size, [&] { return ::write(fd, data, size); });
}

int PosixHostFiles::truncate(int fd, std::int64_t length) {
  return untilDone(kNoTransfer,
                   [&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
}

// Not repeated after EINTR: Linux has released the number by then, and a second close could hit a
// descriptor another thread just received.
int PosixHostFiles::close(int fd) { return ::close(fd); }

int PosixHostFiles::closeRange(int first, int last) {
  return closeDescriptorRange(first, last);
}

namespace {

FileFacts factsOf(const struct stat& info) {
  FileFacts facts;
  // A pipe, socket or block device matches no branch and keeps the kind that FileFacts starts
  // with.
  if (S_ISREG(info.st_mode)) {
    facts.kind = EntryKind::kRegular;
  } else if (S_ISDIR(info.st_mode)) {
    facts.kind = EntryKind::kDirectory;
  } else if (S_ISCHR(info.st_mode)) {
    facts.kind = EntryKind::kCharacterDevice;
  } else if (S_ISLNK(info.st_mode)) {
    facts.kind = EntryKind::kLink;
  }
  // Inode numbers are unique only within one file system, so the device number is part of the
  // identity.
  facts.identity = {static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
  facts.size = static_cast<std::int64_t>(info.st_size);
  facts.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  facts.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return facts;
}

}  // namespace

int PosixHostFiles::describe(int fd, FileFacts& facts) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  facts = factsOf(info);
  return 0;
}

int PosixHostFiles::describeEntry(int dirFd, const char* name, Links links,
                                  FileFacts& facts) {
  struct stat info {};
  const int flags = links == Links::kEntryItself ? AT_SYMLINK_NOFOLLOW : 0;
  if (::fstatat(hostDirectory(dirFd), name, &info, flags) != 0) return -1;
  facts = factsOf(info);
  return 0;
}

int PosixHostFiles::listDirectory(int dirFd, std::vector<std::string>& names) {
  names.clear();
  // fdopendir takes over the descriptor it is given, so hand it a copy.
  const int copy =
      ::openat(hostDirectory(dirFd), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return -1;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    // close may overwrite errno, and the caller needs the cause from fdopendir.
    const int saved = errno;
    ::close(copy);
    errno = saved;
    return -1;
  }
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared before each call because storing a name may change it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
    errno = 0;
  }
  // On a failure part way, names keeps the entries read so far.
  const int saved = errno;
  ::closedir(dir);
  errno = saved;
  return saved == 0 ? 0 : -1;
}

int PosixHostFiles::replaceByRename(int dirFd, const char* from, const char* to,
                                    bool keepExisting) {
  dirFd = hostDirectory(dirFd);
  if (keepExisting) return renameNoReplace(dirFd, from, to);
  return ::renameat(dirFd, from, dirFd, to);
}

int PosixHostFiles::keepPermissionsOf(int fd, int dirFd, const char* name) {
  // Set-user and set-group bits never pass to new content.
  struct stat old {};
  // With no regular file under the name there are no permissions to carry over; the new file keeps
  // its own mode and this counts as success.
  if (::fstatat(hostDirectory(dirFd), name, &old, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(old.st_mode)) {
    return 0;
  }
  // For example, 04755 & 01777 gives 0755.
  return ::fchmod(fd, old.st_mode & 01777);
}

int PosixHostFiles::openUnnamed(int dirFd) {
  return unnamed_.take(hostDirectory(dirFd));
}

int PosixHostFiles::linkUnnamed(int fd, int dirFd, const char* name) {
  // The qualification is needed: a plain linkUnnamed would find this member and hide the free
  // function.
  return files::linkUnnamed(fd, hostDirectory(dirFd), name);
}

void PosixHostFiles::endUnnamed(int dirFd) {
  unnamed_.end(hostDirectory(dirFd));
}

int PosixHostFiles::removeAt(int dirFd, const char* name) {
  return ::unlinkat(hostDirectory(dirFd), name, 0);
}

int PosixHostFiles::makeDirectories(const std::string& path) {
  // Starting at 1 keeps a leading "/" from giving an empty prefix: "/a/b" makes "/a" at end 2 and
  // "/a/b" at end 4.
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    // EEXIST is also the answer for a plain file of that name, so the look at the whole path below
    // decides whether a directory is really there.
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool PosixHostFiles::keepStandardStreamsOpen() {
  // Writing to a standard output that was closed then fails as the host
  // reports it.
  const bool standardOutputOpen = ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
  // An open takes the lowest free number, so a gap left here could make a data file descriptor 2
  // and send error messages into it. The state of standard output is read before this loop fills
  // the gaps.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
  }
  return standardOutputOpen;
}

}  // namespace drvlib::files
