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
#include "files/stream_reader.hpp"

namespace drvlib::files {

namespace {

// The exact name first: it wins when it exists, and needs no lookup.
// Directories are opened for search only, so that one that may be searched
// but not listed can still be walked.
int openDirectory(FileSystem& fileSystem, int parentFd,
                  const std::string& component, Access access, Step step) {
  HostFiles& host = fileSystem.host();
  constexpr int kFlags = O_PATH | O_DIRECTORY;
  int fd = host.openAt(parentFd, component.c_str(), kFlags, 0);
  if (fd < 0 && errno == ENOENT) {
    const DirectoryIndex::Lookup match =
        fileSystem.index().find(host, parentFd, component);
    if (match.unlistedError != 0) {
      raiseFailure(openFailure(match.unlistedError, access, false), step,
                   match.unlistedError);
    }
    if (!match.name) raiseFailure(FailureCode::kPathNotFound, step, ENOENT);
    fd = host.openAt(parentFd, match.name->c_str(), kFlags, 0);
  }
  if (fd < 0) raiseFailure(openFailure(errno, access, false), step, errno);
  return fd;
}

}  // namespace

Fd walkDirectories(FileSystem& fileSystem, char drive,
                   const std::vector<std::string>& directories, Access access,
                   Step step) {
  Fd directory = Fd::borrow(fileSystem.rootFd());
  if (drive != fileSystem.drives().drive) {
    const int root = fileSystem.openOtherRoot(drive);
    if (root < 0) raiseFailure(openFailure(errno, access, false), step, errno);
    directory = Fd(fileSystem.host(), root);
  }
  for (const std::string& component : directories) {
    if (component.empty()) raiseFailure(FailureCode::kPathNotFound, step);
    directory = Fd(fileSystem.host(), openDirectory(fileSystem, directory.get(),
                                                    component, access, step));
  }
  return directory;
}

HostLocation findHostEntry(FileSystem& fileSystem, int directoryFd,
                           std::string name, Access access, Step step) {
  DirectoryIndex::Lookup match =
      fileSystem.index().find(fileSystem.host(), directoryFd, name);
  if (match.name) return {directoryFd, std::move(*match.name), true, name};
  if (match.unlistedError != 0) {
    // Creating the name could put a second file beside one that differs
    // only in case.
    raiseFailure(openFailure(match.unlistedError, access, false), step,
                 match.unlistedError);
  }
  return {directoryFd, std::move(name), false, {}};
}

namespace {

// The descriptor, and what the opening learnt on the way.
struct Opened {
  int fd = -1;
  bool created = false;       // a new, empty file made by this opening
  int weakerAccessCause = 0;  // the refusal of stronger access, if any
};

Opened openForBinary(FileSystem& fileSystem, const HostLocation& location,
                     Step step) {
  HostFiles& host = fileSystem.host();
  const char* name = location.name.c_str();
  if (!location.exists) {
    // Created with length 0; the creating descriptor already reads and
    // writes, whatever mode bits the umask leaves.
    const std::int64_t clockBefore = DirectoryIndex::clockBeforeCreating();
    const int fd = host.openAt(location.directoryFd, name,
                               O_CREAT | O_EXCL | O_RDWR, 0666);
    if (fd < 0 && errno != EEXIST) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
    if (fd >= 0) {
      fileSystem.index().noteCreated(host, location.directoryFd, location.name,
                                     clockBefore);
      return {fd, true, 0};
    }
  }
  int error = 0;
  int firstRefusal = 0;
  for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
    const int fd = host.openAt(location.directoryFd, name, mode, 0);
    if (fd >= 0) return {fd, false, firstRefusal};
    error = errno;
    if (!isAccessRefusal(error)) break;
    if (firstRefusal == 0) firstRefusal = error;
  }
  if (error == ENOENT && !location.lookedUp.empty()) {
    // The kept listing named a file that another program has taken away
    // since: the listing is read again and the name looked up anew.
    fileSystem.index().forget(host, location.directoryFd);
    HostLocation again =
        findHostEntry(fileSystem, location.directoryFd, location.lookedUp,
                      Access::kBinary, step);
    again.lookedUp.clear();
    return openForBinary(fileSystem, again, step);
  }
  if (error == ENOENT && location.exists) {
    // The fresh listing still shows the name, yet no file opens under it:
    // a symbolic link whose target does not exist. The link is followed as
    // the host follows it, and the file it names is created with length 0,
    // as a missing file is (and as output access creates it).
    const int fd =
        host.openAt(location.directoryFd, name, O_CREAT | O_RDWR, 0666);
    if (fd >= 0) return {fd, true, 0};
    error = errno;
    raiseFailure(openFailure(error, Access::kBinary, true), step, error);
  }
  raiseFailure(openFailure(error, Access::kBinary, false), step, error);
}

int openForOutput(FileSystem& fileSystem, const HostLocation& location,
                  Step step) {
  HostFiles& host = fileSystem.host();
  // While a file is guarded, an existing file is emptied only once it is
  // known not to be the guarded one.
  const int emptying = fileSystem.guardsAny() ? 0 : O_TRUNC;
  const std::int64_t clockBefore = DirectoryIndex::clockBeforeCreating();
  const int fd = host.openAt(location.directoryFd, location.name.c_str(),
                             O_WRONLY | O_CREAT | emptying, 0666);
  if (fd < 0) {
    raiseFailure(openFailure(errno, Access::kOutput, !location.exists), step,
                 errno);
  }
  if (!location.exists) {
    fileSystem.index().noteCreated(host, location.directoryFd, location.name,
                                   clockBefore);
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
  const bool known = host.stat(fd.get(), &info) == 0;
  if (known) {
    if (S_ISDIR(info.st_mode)) {
      raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
    }
    if (writes) fileSystem.refuseIfGuarded(info.st_dev, info.st_ino, step);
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
  OpenFile file(host, fileSystem.sinks(), std::move(fd), FileKind::kDisk,
                access, device, size);
  if (known) file.setHostIdentity(info.st_dev, info.st_ino);
  return file;
}

}  // namespace

OpenFile openHostFile(FileSystem& fileSystem, const HostLocation& location,
                      Access access, Step step, Role role) {
  const bool output = role == Role::kOutput;
  HostFiles& host = fileSystem.host();
  if (access == Access::kOutput) {
    return adoptHostFile(fileSystem,
                         Fd(host, openForOutput(fileSystem, location, step)),
                         access, output, step);
  }
  const Opened opened = openForBinary(fileSystem, location, step);
  if (opened.created && output) {
    // A file this opening made is a new, empty, regular file, and no file
    // that was there before: nothing to ask the host about it. (A library
    // made empty still needs its identity, for the guard.)
    return OpenFile(host, fileSystem.sinks(), Fd(host, opened.fd),
                    FileKind::kDisk, access, false, 0);
  }
  OpenFile file =
      adoptHostFile(fileSystem, Fd(host, opened.fd), access, output, step);
  if (opened.weakerAccessCause != 0) {
    file.noteWeakerAccess(opened.weakerAccessCause);
  }
  return file;
}

namespace {

// The entry itself, never what a link points at: a rename replaces the
// link. A directory cannot be replaced by a file; a guarded file must not be.
void refuseAsTarget(FileSystem& fileSystem, int directoryFd,
                    const std::string& name, Step step) {
  HostFiles& host = fileSystem.host();
  const Fd entry(
      host, host.openAt(directoryFd, name.c_str(), O_PATH | O_NOFOLLOW, 0));
  struct stat info {};
  if (!entry.valid() || host.stat(entry.get(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
  }
  if (!S_ISLNK(info.st_mode)) {
    fileSystem.refuseIfGuarded(info.st_dev, info.st_ino, step);
  }
}

}  // namespace

void FileSystem::refuseIfGuarded(dev_t device, ino_t inode, Step step) {
  const auto it = guarded_.find({device, inode});
  if (it == guarded_.end()) return;
  refusalCause_ = it->second;
  raiseFailure(FailureCode::kPermissionDenied, step);
}

OpenFile openReplacement(FileSystem& fileSystem, const HostLocation& location,
                         bool keepExisting, Step step) {
  checkBreak();
  HostFiles& host = fileSystem.host();
  if (location.exists) {
    refuseAsTarget(fileSystem, location.directoryFd, location.name, step);
  }
  // Created new (O_EXCL: never through a link planted under the name) with
  // the mode a new file gets, the umask applied.
  std::string temporary;
  int fd = -1;
  std::int64_t clockBefore = 0;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporaryName();
    notePendingTemporary(location.directoryFd, temporary);
    clockBefore = DirectoryIndex::clockBeforeCreating();
    fd = host.openAt(location.directoryFd, temporary.c_str(),
                     O_CREAT | O_EXCL | O_RDWR, 0666);
    if (fd < 0) clearPendingTemporary();
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
  }
  Fd owned(host, fd);
  auto replacement = std::make_unique<Replacement>(
      host, fileSystem.index(), location.directoryFd, temporary,
      location.lookedUp.empty() ? location.name : location.lookedUp,
      location.exists ? location.name : std::string(), keepExisting,
      [&fileSystem, directoryFd = location.directoryFd](const std::string& name,
                                                        Step at) {
        refuseAsTarget(fileSystem, directoryFd, name, at);
      });
  fileSystem.index().noteCreated(host, location.directoryFd, temporary,
                                 clockBefore);
  OpenFile file(host, fileSystem.sinks(), std::move(owned), FileKind::kDisk,
                Access::kBinary, false, 0);
  file.replaceAtClose(std::move(replacement));
  return file;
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

OpenFile adoptForReading(FileSystem& fileSystem, Fd fd, Step step) {
  return adoptHostFile(fileSystem, std::move(fd), Access::kBinary, false, step);
}

OpenFile openTextStream(FileSystem& fileSystem, int fd) {
  OpenFile stream(fileSystem.host(), fileSystem.sinks(), Fd::borrow(fd),
                  FileKind::kTextStream, Access::kOutput, false, 0);
  if (isReadAsItComes(fileSystem.host(), fd)) stream.handOnEachWrite();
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
                    Access access, Step step, Role role) {
  checkBreak();
  const Resolution resolution = resolveName(name, access, fileSystem.drives());
  const Fd directory = walkDirectories(fileSystem, resolution.drive,
                                       resolution.directories, access, step);
  if (resolution.failure) raiseFailure(*resolution.failure, step);
  if (resolution.device)
    return openDevice(fileSystem, *resolution.device, access);
  const HostLocation location = findHostEntry(
      fileSystem, directory.get(), resolution.fileName, access, step);
  return openHostFile(fileSystem, location, access, step, role);
}

}  // namespace drvlib::files
