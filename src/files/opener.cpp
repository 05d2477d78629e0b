#include "files/opener.hpp"

#include <cerrno>
#include <optional>
#include <vector>

#include "breaks/break_check.hpp"
#include "files/descriptor.hpp"
#include "files/host_errors.hpp"
#include "files/name_resolution.hpp"
#include "files/replacing_opener.hpp"
#include "files/stream_reader.hpp"

namespace drvlib::files {

namespace {

// The exact name first: it wins when it exists, and needs no lookup.
// Directories are opened for search only, so that one that may be searched
// but not listed can still be walked.
int openDirectory(FileSystem& fileSystem, int parentFd,
                  const std::string& component, Access access, Step step) {
  HostFiles& host = fileSystem.host();
  int fd = host.openDirectory(parentFd, component.c_str());
  if (fd < 0 && errno == ENOENT) {
    const DirectoryIndex::Lookup match =
        fileSystem.index().find(host, parentFd, component);
    if (match.unlistedError != 0) {
      raiseFailure(openFailure(match.unlistedError, access, false), step,
                   match.unlistedError);
    }
    if (!match.name) raiseFailure(FailureCode::kPathNotFound, step, ENOENT);
    fd = host.openDirectory(parentFd, match.name->c_str());
  }
  if (fd < 0) raiseFailure(openFailure(errno, access, false), step, errno);
  return fd;
}

// The directories of a name below the root, walked in order (each found
// case-insensitively); the last one is handed back open, for search only (or
// the root itself, borrowed).
Fd walkDirectories(FileSystem& fileSystem, const DirectoryPath& path,
                   Access access, Step step) {
  Fd directory = Fd::borrow(fileSystem.rootFd());
  if (path.drive != fileSystem.drives().drive) {
    const int root = fileSystem.openOtherRoot(path.drive);
    if (root < 0) raiseFailure(openFailure(errno, access, false), step, errno);
    directory = Fd(fileSystem.host(), root);
  }
  for (const std::string& component : path.directories) {
    if (component.empty()) raiseFailure(FailureCode::kPathNotFound, step);
    directory = Fd(fileSystem.host(), openDirectory(fileSystem, directory.get(),
                                                    component, access, step));
  }
  return directory;
}

// The descriptor, and what the opening learnt on the way. No descriptor:
// the kept listing named a file that another program has taken away since.
struct Opened {
  Fd fd;
  bool created = false;       // a new, empty file made by this opening
  int weakerAccessCause = 0;  // the refusal of stronger access, if any
};

// Each way of opening a name is a function of its own, never inlined into
// open: a run compiled as it goes (Node) meets only the ones it uses, and
// a library handed over as a descriptor none of them.

// Binary access: see open. A listed name that opens as missing is stale
// while `listingMayBeStale`, and otherwise a link to nothing.
[[gnu::noinline]] Opened openForBinary(FileSystem& fileSystem,
                                       const HostLocation& location,
                                       bool listingMayBeStale, Step step) {
  HostFiles& host = fileSystem.host();
  const char* name = location.name.c_str();
  if (location.entry == HostLocation::Entry::kNew) {
    // Created with length 0; the creating descriptor already reads and
    // writes, whatever mode bits the umask leaves.
    const std::int64_t clockBefore = fileSystem.index().clockBeforeCreating();
    const int fd =
        host.openFile(location.directoryFd, name, Opening::kCreateNew);
    if (fd < 0 && errno != EEXIST) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
    if (fd >= 0) {
      fileSystem.index().noteCreated(host, location.directoryFd, location.name,
                                     clockBefore);
      return {Fd(host, fd), true, 0};
    }
  }
  int error = 0;
  int firstRefusal = 0;
  for (const Opening how :
       {Opening::kReadWrite, Opening::kWrite, Opening::kRead}) {
    const int fd = host.openFile(location.directoryFd, name, how);
    if (fd >= 0) return {Fd(host, fd), false, firstRefusal};
    error = errno;
    if (!isAccessRefusal(error)) break;
    if (firstRefusal == 0) firstRefusal = error;
  }
  const bool listed = location.entry == HostLocation::Entry::kListed;
  if (error == ENOENT && listed && listingMayBeStale) return {};
  if (error == ENOENT && listed) {
    // The fresh listing still shows the name, yet no file opens under it:
    // a symbolic link whose target does not exist. The link is followed as
    // the host follows it, and the file it names is created with length 0,
    // as a missing file is (and as output access creates it).
    const int fd =
        host.openFile(location.directoryFd, name, Opening::kReadWriteCreating);
    if (fd >= 0) return {Fd(host, fd), true, 0};
    error = errno;
    raiseFailure(openFailure(error, Access::kBinary, true), step, error);
  }
  raiseFailure(openFailure(error, Access::kBinary, false), step, error);
}

// Output access: see open. The file is opened for writing whether or not
// it exists, so nothing is known of it yet.
[[gnu::noinline]] Opened openForOutput(FileSystem& fileSystem,
                                       const HostLocation& location,
                                       Step step) {
  HostFiles& host = fileSystem.host();
  // While a file is guarded, an existing file is emptied only once it is
  // known not to be the guarded one.
  const Opening opening =
      fileSystem.guardsAny() ? Opening::kOutput : Opening::kOutputEmptied;
  const bool creates = location.entry == HostLocation::Entry::kNew;
  const std::int64_t clockBefore = fileSystem.index().clockBeforeCreating();
  const int fd =
      host.openFile(location.directoryFd, location.name.c_str(), opening);
  if (fd < 0) {
    raiseFailure(openFailure(errno, Access::kOutput, creates), step, errno);
  }
  if (creates) {
    fileSystem.index().noteCreated(host, location.directoryFd, location.name,
                                   clockBefore);
  }
  return {Fd(host, fd), false, 0};
}

// A library named on the command line is only read: a missing file is an
// error (never created) and nothing is ever written through it.
[[gnu::noinline]] Opened openForReading(FileSystem& fileSystem,
                                        const HostLocation& location,
                                        Step step) {
  ReadingOpen opened = openHostPathForReading(
      fileSystem.host(), location.directoryFd, location.name);
  if (!opened.fd.valid()) {
    raiseFailure(openFailure(opened.error, Access::kBinary, false), step,
                 opened.error);
  }
  return {std::move(opened.fd), false, 0};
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

OpenFile open(FileSystem& fileSystem, Target target, Access access, Step step,
              Role role) {
  checkBreak();
  HostFiles& host = fileSystem.host();
  // A refusal of the name itself walks nothing.
  const Refusal* refusal = std::get_if<Refusal>(&target.named);
  if (refusal != nullptr && !refusal->walksFirst) {
    raiseFailure(refusal->failure, step);
  }
  // The directory the entry lies in: walked, unless the root is all there
  // is, or kept from an opening before.
  Opened opened;
  std::optional<FileFacts> givenFacts;
  Fd walked;
  int directoryFd = kProcessDirectory;
  if (auto* own = std::get_if<OwnDirectories>(&target.place)) {
    if (own->path.directories.empty() &&
        own->path.drive == fileSystem.drives().drive) {
      directoryFd = fileSystem.rootFd();
    } else {
      walked = walkDirectories(fileSystem, own->path, access, step);
      directoryFd = walked.get();
    }
  } else if (auto* subdir = std::get_if<TargetSubdirectory>(&target.place)) {
    if (!subdir->kept.valid()) {
      subdir->kept.keep(
          walkDirectories(fileSystem, subdir->path, access, step));
    }
    directoryFd = subdir->kept.get();
  } else if (auto* hostDirectory = std::get_if<HostDirectory>(&target.place)) {
    directoryFd = hostDirectory->fd;
  } else if (auto* given = std::get_if<OpenedDescriptor>(&target.place)) {
    // Open already: nothing below looks it up nor opens it again.
    opened.fd = std::move(given->fd);
    givenFacts = given->facts;
  }
  // A device, or a device name's refusal, once its directory is found.
  if (refusal != nullptr) raiseFailure(refusal->failure, step);
  if (const Device* device = std::get_if<Device>(&target.named)) {
    return openDevice(fileSystem, device->kind, access);
  }
  const bool hostPath = std::holds_alternative<GivenHostPath>(target.place);
  HostLocation location{
      directoryFd,
      std::move(std::get<HostEntry>(target.named).name),
      hostPath ? HostLocation::Entry::kHostPath : HostLocation::Entry::kNew,
      {}};
  for (bool firstLookup = true; !opened.fd.valid(); firstLookup = false) {
    // The entry of the directory that the name (upper case) names,
    // compared with ASCII upper-casing only: an exact match wins, otherwise
    // the first match in byte order; without one, the new entry of that
    // name. In a directory that cannot be listed, the exact name or the
    // failure of the refused read: creating the name could put a second
    // file beside one that differs only in case.
    if (!hostPath) {
      DirectoryIndex::Lookup match =
          fileSystem.index().find(host, directoryFd, location.name);
      if (match.name) {
        location.lookedUp = std::move(location.name);
        location.name = std::move(*match.name);
        location.entry = HostLocation::Entry::kListed;
      } else if (match.unlistedError != 0) {
        raiseFailure(openFailure(match.unlistedError, access, false), step,
                     match.unlistedError);
      }
    }
    if (firstLookup && target.found && !target.found(location)) return {};
    if (role == Role::kReplacement ||
        role == Role::kReplacementKeepingExisting) {
      return openReplacement(fileSystem, location,
                             role == Role::kReplacementKeepingExisting, step);
    }
    if (access == Access::kOutput) {
      opened = openForOutput(fileSystem, location, step);
    } else if (hostPath) {
      opened = openForReading(fileSystem, location, step);
    } else {
      opened = openForBinary(fileSystem, location, firstLookup, step);
    }
    if (!opened.fd.valid()) {
      // The kept listing named a file that another program has taken away
      // since: the listing is read again and the name looked up anew.
      fileSystem.index().forget(host, directoryFd);
      location.name = std::move(location.lookedUp);
      location.lookedUp.clear();
      location.entry = HostLocation::Entry::kNew;
    }
  }
  // Handed over as an open file. A file this opening made is a new, empty,
  // regular file, and no file that was there before: nothing to ask the
  // host about it (a library made empty still needs its identity, for the
  // guard). A directory is no file for either access; a character device
  // reached through a link is written unbuffered and without 0x1A. A
  // guarded file is refused before anything is emptied, cut or written; an
  // output opened while files are guarded is emptied here.
  const bool writes = role == Role::kOutput;
  if (opened.created && writes) {
    return OpenFile(host, fileSystem.sinks(), std::move(opened.fd),
                    FileKind::kDisk, access, false, 0);
  }
  FileFacts info;
  bool known = true;
  if (givenFacts) {
    info = *givenFacts;
  } else {
    known = host.describe(opened.fd.get(), info) == 0;
  }
  if (known && info.kind == EntryKind::kDirectory) {
    raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
  }
  if (known && writes) fileSystem.guards().refuseIfGuarded(info.identity, step);
  const bool device = known && info.kind == EntryKind::kCharacterDevice;
  std::int64_t size = known ? info.size : 0;
  if (writes && access == Access::kOutput && fileSystem.guardsAny() &&
      !device && size > 0) {
    if (host.truncate(opened.fd.get(), 0) != 0) {
      raiseFailure(transferFailure(errno, false), step, errno);
    }
    size = 0;
  }
  OpenFile file(host, fileSystem.sinks(), std::move(opened.fd), FileKind::kDisk,
                access, device, size);
  if (known) {
    file.setHostIdentity(info.identity);
    file.noteFactsAtOpen(info);
  }
  if (opened.weakerAccessCause != 0) {
    file.noteWeakerAccess(opened.weakerAccessCause);
  }
  if (role == Role::kLibrary) {
    // No output may reach the library while the run lasts, and its
    // directory is read in blocks.
    if (known) fileSystem.guard(info.identity);
    file.readRecordsInBlocks(kLibraryReadBlock);
  }
  return file;
}

ReadingOpen openHostPathForReading(HostFiles& host, int directoryFd,
                                   const std::string& path) {
  const int fd = host.openFile(directoryFd, path.c_str(), Opening::kRead);
  if (fd < 0) return {Fd(), errno};
  return {Fd(host, fd), 0};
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

}  // namespace drvlib::files
