#include "files/opener.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "failure/break_check.hpp"
#include "files/descriptor.hpp"
#include "files/host_errors.hpp"
#include "files/name_resolution.hpp"

namespace drvlib::files {

namespace {

// Walks the directories below the root; the last one is handed back open (or
// the root itself, borrowed). A directory that is missing, or is no
// directory, is "Path not found".
Fd walkDirectories(FileSystem& fileSystem, char drive,
                   const std::vector<std::string>& directories, Access access,
                   Step step) {
  HostFiles& host = fileSystem.host();
  Fd directory = Fd::borrow(fileSystem.rootFd());
  if (drive != fileSystem.drives().drive) {
    const int root = fileSystem.openOtherRoot(drive);
    if (root < 0) raiseFailure(openFailure(errno, access, false), step, errno);
    directory = Fd(host, root);
  }
  for (const std::string& component : directories) {
    if (component.empty()) raiseFailure(FailureCode::kPathNotFound, step);
    // The exact name first: it wins when it exists, and needs no lookup.
    int fd = host.openAt(directory.get(), component.c_str(),
                         O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0 && errno == ENOENT) {
      const std::optional<std::string> match =
          fileSystem.index().find(host, directory.get(), component);
      if (!match) raiseFailure(FailureCode::kPathNotFound, step, ENOENT);
      fd = host.openAt(directory.get(), match->c_str(), O_RDONLY | O_DIRECTORY,
                       0);
    }
    if (fd < 0) raiseFailure(openFailure(errno, access, false), step, errno);
    directory = Fd(host, fd);
  }
  return directory;
}

}  // namespace

HostLocation findHostEntry(FileSystem& fileSystem, int directoryFd,
                           std::string name) {
  std::optional<std::string> match =
      fileSystem.index().find(fileSystem.host(), directoryFd, name);
  if (match) return {directoryFd, std::move(*match), true};
  return {directoryFd, std::move(name), false};
}

namespace {

int openForBinary(FileSystem& fileSystem, const HostLocation& location,
                  Step step) {
  HostFiles& host = fileSystem.host();
  const char* name = location.name.c_str();
  int fd = -1;
  if (!location.exists) {
    // Created with length 0; the creating descriptor already reads and
    // writes, whatever mode bits the umask leaves.
    fd = host.openAt(location.directoryFd, name, O_CREAT | O_EXCL | O_RDWR,
                     0666);
    if (fd < 0 && errno != EEXIST) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
    if (fd >= 0) {
      fileSystem.index().noteCreated(host, location.directoryFd, location.name);
      return fd;
    }
  }
  int error = 0;
  for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
    fd = host.openAt(location.directoryFd, name, mode, 0);
    if (fd >= 0) return fd;
    error = errno;
    if (!isAccessRefusal(error)) break;
  }
  raiseFailure(openFailure(error, Access::kBinary, false), step, error);
}

int openForOutput(FileSystem& fileSystem, const HostLocation& location,
                  Step step) {
  HostFiles& host = fileSystem.host();
  // While a file is guarded, an existing file is emptied only once it is
  // known not to be the guarded one.
  const int emptying = fileSystem.guardsAny() ? 0 : O_TRUNC;
  const int fd = host.openAt(location.directoryFd, location.name.c_str(),
                             O_WRONLY | O_CREAT | emptying, 0666);
  if (fd < 0) {
    raiseFailure(openFailure(errno, Access::kOutput, !location.exists), step,
                 errno);
  }
  if (!location.exists) {
    fileSystem.index().noteCreated(host, location.directoryFd, location.name);
  }
  return fd;
}

}  // namespace

FileSystem::FileSystem(HostFiles& host, int rootFd, DeviceSinks sinks)
    : host_(host), rootFd_(rootFd), sinks_(std::move(sinks)) {}

void FileSystem::useHostDrives(char drive, std::string currentDirectory,
                               OtherDriveDirectory otherDirectory,
                               OtherDriveRoot otherRoot) {
  drive_ = drive;
  currentDirectory_ = std::move(currentDirectory);
  otherDirectory_ = std::move(otherDirectory);
  otherRoot_ = std::move(otherRoot);
}

namespace {

// Hands the opened descriptor over as an open file. A directory is no file
// for either access; a character device reached through a link is written
// unbuffered and without 0x1A. A guarded file is refused before anything is
// emptied, cut or written; an output opened while files are guarded is
// emptied here.
OpenFile adoptHostFile(FileSystem& fileSystem, Fd fd, Access access,
                       bool writes, Step step) {
  HostFiles& host = fileSystem.host();
  bool device = false;
  std::int64_t size = 0;
  struct stat info {};
  if (host.stat(fd.get(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
    }
    if (writes && fileSystem.isGuarded(info.st_dev, info.st_ino)) {
      raiseFailure(FailureCode::kPermissionDenied, step);
    }
    device = S_ISCHR(info.st_mode);
    size = info.st_size;
  }
  if (writes && access == Access::kOutput && fileSystem.guardsAny() &&
      !device && size > 0) {
    if (host.truncate(fd.get(), 0) != 0) {
      raiseFailure(transferFailure(errno, false), step, errno);
    }
    size = 0;
  }
  return OpenFile(host, fileSystem.sinks(), std::move(fd), FileKind::kDisk,
                  access, device, size);
}

}  // namespace

OpenFile openHostFile(FileSystem& fileSystem, const HostLocation& location,
                      Access access, Step step) {
  HostFiles& host = fileSystem.host();
  Fd fd(host, access == Access::kBinary
                  ? openForBinary(fileSystem, location, step)
                  : openForOutput(fileSystem, location, step));
  return adoptHostFile(fileSystem, std::move(fd), access, true, step);
}

OpenFile openHostFileForReading(FileSystem& fileSystem,
                                const HostLocation& location, Step step) {
  checkBreak();
  HostFiles& host = fileSystem.host();
  const int fd =
      host.openAt(location.directoryFd, location.name.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    raiseFailure(openFailure(errno, Access::kBinary, false), step, errno);
  }
  return adoptHostFile(fileSystem, Fd(host, fd), Access::kBinary, false, step);
}

OpenFile openTextStream(FileSystem& fileSystem, int fd) {
  OpenFile stream(fileSystem.host(), fileSystem.sinks(), Fd::borrow(fd),
                  FileKind::kTextStream, Access::kOutput, false, 0);
  struct stat info {};
  if (fileSystem.host().stat(fd, &info) == 0 && S_ISCHR(info.st_mode)) {
    stream.handOnEachWrite();
  }
  return stream;
}

OpenFile openDevice(FileSystem& fileSystem, FileKind device, Access access) {
  const DeviceSinks& sinks = fileSystem.sinks();
  Fd fd;
  switch (device) {
    case FileKind::kScreen:
    case FileKind::kWrappedScreen:
      fd = Fd::borrow(sinks.screenFd);
      break;
    case FileKind::kStandardOutput:
    case FileKind::kTextStream:
      fd = Fd::borrow(sinks.standardOutputFd);
      break;
    case FileKind::kNull:
    case FileKind::kDisk:
      break;
  }
  return OpenFile(fileSystem.host(), sinks, std::move(fd), device, access, true,
                  0);
}

OpenFile openByName(FileSystem& fileSystem, std::string_view name,
                    Access access, Step step) {
  checkBreak();
  const Resolution resolution =
      resolveName(name, access, fileSystem.drives());
  const Fd directory = walkDirectories(fileSystem, resolution.drive,
                                       resolution.directories, access, step);
  if (resolution.failure) raiseFailure(*resolution.failure, step);
  if (resolution.device)
    return openDevice(fileSystem, *resolution.device, access);
  const HostLocation location =
      findHostEntry(fileSystem, directory.get(), resolution.fileName);
  return openHostFile(fileSystem, location, access, step);
}

}  // namespace drvlib::files
