// Opening files: the drive C: the run's names are resolved on, and the one
// opener that takes a host location or a device and hands over an open file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "failure/failure.hpp"
#include "files/access.hpp"
#include "files/descriptor.hpp"
#include "files/directory_index.hpp"
#include "files/guard.hpp"
#include "files/host_files.hpp"
#include "files/name_resolution.hpp"
#include "files/open_file.hpp"

namespace drvlib::files {

// Drive C: is rooted at a host directory; its current directory is the root.
class FileSystem {
 public:
  FileSystem(HostFiles& host, int rootFd, DeviceSinks sinks);

  HostFiles& host() { return host_; }
  int rootFd() const { return rootFd_; }
  const DeviceSinks& sinks() const { return sinks_; }
  DirectoryIndex& index() { return index_; }

  // The files no opening for writing may reach (see Guard).
  Guard& guards() { return guards_; }
  void guard(
      FileIdentity identity,
      const std::string& cause = "is a library being read; not overwritten") {
    guards_.guard(identity, cause);
  }
  bool guardsAny() const { return guards_.guardsAny(); }
  const std::string& refusalCause() const { return guards_.refusalCause(); }
  void forgetRefusalCause() { guards_.forgetRefusalCause(); }

  // The host's own drives (on Windows): `rootFd` is then the current drive's
  // root, names are resolved in the drive's current directory, and a name on
  // another drive is walked from that drive's root, which `otherRoot` opens
  // (a directory descriptor, or -1 with errno set).
  using OtherDriveRoot = std::function<int(char drive)>;
  void useHostDrives(char drive, std::string currentDirectory,
                     OtherDriveDirectory otherDirectory,
                     OtherDriveRoot otherRoot);
  DriveState drives() const {
    return {drive_, currentDirectory_, otherDirectory_};
  }
  int openOtherRoot(char drive) const {
    return otherRoot_ ? otherRoot_(drive) : -1;
  }

 private:
  HostFiles& host_;
  int rootFd_;
  char drive_ = 'C';
  std::string currentDirectory_ = "\\";
  OtherDriveDirectory otherDirectory_;
  OtherDriveRoot otherRoot_;
  DeviceSinks sinks_;
  DirectoryIndex index_;
  Guard guards_;
};

// The directory of a target's files, walked or opened once, at the first
// file that needs it, and kept open (and its listing kept) while the target
// lasts.
class KeptDirectory {
 public:
  explicit KeptDirectory(FileSystem& fileSystem) : fileSystem_(fileSystem) {}
  ~KeptDirectory() {
    if (!fd_.valid()) return;
    fileSystem_.host().endUnnamed(fd_.get());
    fileSystem_.index().release(fd_.get());
  }
  KeptDirectory(const KeptDirectory&) = delete;
  KeptDirectory& operator=(const KeptDirectory&) = delete;

  bool valid() const { return fd_.valid(); }
  int get() const { return fd_.get(); }
  void keep(Fd fd) {
    fd_ = std::move(fd);
    fileSystem_.index().keep(fd_.get());
  }

 private:
  FileSystem& fileSystem_;
  Fd fd_;
};

// An entry of an open host directory, by its host name, as the opener is
// about to open it.
struct HostLocation {
  enum class Entry {
    kNew,     // not in the directory: the opener creates it
    kListed,  // found in the directory, as `lookedUp` (upper case) was
    // A host path as the user gave it (command-line files): opened as it
    // stands, never looked up nor noted in a kept listing.
    kHostPath,
  };
  int directoryFd = -1;
  std::string name;
  Entry entry = Entry::kNew;
  std::string lookedUp;
};

// What an opening is for:
enum class Role {
  kOutput,   // a listing, a driver or code-tail file: a guarded file refuses it
  kLibrary,  // the library: read, guarded while the run lasts, and its
             // directory read ahead in blocks of kLibraryReadBlock
  // A driver or code-tail file of the command line: written to a new
  // temporary file beside the entry and put in place of it when closed
  // (Replacement); keeping existing files (-n), never over a file that
  // exists by then.
  kReplacement,
  kReplacementKeepingExisting,
};

// The library's directory is read ahead in blocks of this size: nothing
// writes into the library while it is read, so the records, zero fill past
// the end of the file included, are the same as one read per entry gives.
inline constexpr std::size_t kLibraryReadBlock = std::size_t{64} * 1024;

// Where the file of one opening lies: exactly one of these.
//
// The directories of a whole name, walked from their drive's root, each
// found case-insensitively; the root itself when there are none on the
// current drive.
struct OwnDirectories {
  DirectoryPath path;
};
// The target subdirectory of many files: `path` is walked at the first
// opening that needs it and kept open in `kept` for the openings after.
struct TargetSubdirectory {
  const DirectoryPath& path;
  KeptDirectory& kept;
};
// An open host directory (the command line's target directory): the entry
// is looked up in it.
struct HostDirectory {
  int fd;
};
// A host path as the user gave it, relative to the working directory
// (a library or an output named on the command line): opened as it stands,
// never looked up nor noted in a kept listing.
struct GivenHostPath {};
// A descriptor opened already (a library settled at the start of a call):
// handed over as it stands.
struct OpenedDescriptor {
  Fd fd;
  // What the host told of it when it was opened, just before: not asked
  // again.
  std::optional<FileFacts> facts = {};
};
using Place = std::variant<OwnDirectories, TargetSubdirectory, HostDirectory,
                           GivenHostPath, OpenedDescriptor>;

// What one opening is given: what the name stands for and where it lies.
struct Target {
  Target(Named what, Place where)
      : named(std::move(what)), place(std::move(where)) {}
  // A whole name, resolved: what it names, in its own directories.
  explicit Target(Resolution resolution)
      : named(std::move(resolution.named)),
        place(OwnDirectories{std::move(resolution.directory)}) {}
  // A host path as given: the entry's name is the path.
  static Target ofHostPath(std::string path) {
    return Target(HostEntry{std::move(path)}, GivenHostPath{});
  }
  // A descriptor opened already: it has no name to look up.
  explicit Target(OpenedDescriptor opened)
      : Target(HostEntry{}, std::move(opened)) {}

  Named named;
  Place place;
  // Told the entry once it is found, before it is opened, wherever an entry
  // is looked for (a descriptor opened already tells nothing): false leaves
  // it as it stands, and the opening hands back a closed file.
  std::function<bool(const HostLocation&)> found;
};

// The one opening of a file: makes the break check; walks the directories;
// raises a refusal; opens a device; finds the host entry case-insensitively
// (an exact match wins, otherwise the first match in byte order) or takes
// the new name; then opens it for `access` and `role`:
// - binary access asks for read and write, then write only, then read only;
//   a missing file is created with length 0 first, an existing one used as
//   it stands; a listed name that is a link to nothing creates the file the
//   link names;
// - output access writes only: a missing file is created, an existing one
//   emptied;
// - binary access to a host path (a library named on the command line)
//   only reads: a missing file is an error.
// A library is guarded while the run lasts and read ahead; an output or a
// replacement is refused when it would reach a guarded file.
// A directory is no file for either access. A directory that is missing, or
// is no directory, is "Path not found".
OpenFile open(FileSystem& fileSystem, Target target, Access access, Step step,
              Role role);

// A host path as given (a library named on the command line), opened to be
// read only, relative to `directoryFd`; raises nothing: the descriptor, or
// none and the host's error.
struct ReadingOpen {
  Fd fd;
  int error = 0;
};
ReadingOpen openHostPathForReading(HostFiles& host, int directoryFd,
                                   const std::string& path);

// `fd` as a text stream (standard output of the command line), buffered
// unless it is a terminal; never closed. A negative `fd` (a standard output
// that was closed) fails at the first write that reaches it.
OpenFile openTextStream(FileSystem& fileSystem, int fd);

// NUL, or the screen or standard output of the sinks.
OpenFile openDevice(FileSystem& fileSystem, FileKind device, Access access);

// A name as the run gives it: resolved by the name rules, then opened.
inline OpenFile openByName(FileSystem& fileSystem, std::string_view name,
                           Access access, Step step,
                           Role role = Role::kOutput) {
  return open(fileSystem,
              Target(resolveName(name, access, fileSystem.drives())), access,
              step, role);
}

inline OpenFile openBinary(FileSystem& fileSystem, std::string_view name,
                           Step step) {
  return openByName(fileSystem, name, Access::kBinary, step);
}

inline OpenFile openOutput(FileSystem& fileSystem, std::string_view name,
                           Step step) {
  return openByName(fileSystem, name, Access::kOutput, step);
}

}  // namespace drvlib::files
