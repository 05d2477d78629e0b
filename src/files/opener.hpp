// Opening files: the drive C: the run's names are resolved on, and the one
// opener that takes a host location or a device and hands over an open file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure/failure.hpp"
#include "files/access.hpp"
#include "files/descriptor.hpp"
#include "files/directory_index.hpp"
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

  // A host file that no opening for writing may reach (a library being
  // read, a listing of the run): such an opening is refused before anything
  // is emptied, cut or written, as "Permission denied". `cause` says what
  // the file is, for a report that names it.
  void guard(
      FileIdentity identity,
      const std::string& cause = "is a library being read; not overwritten") {
    guarded_.try_emplace(identity, cause);
  }
  bool isGuarded(FileIdentity identity) const {
    return guarded_.count(identity) != 0;
  }
  bool guardsAny() const { return !guarded_.empty(); }
  // Refuses a guarded file at `step`, noting its cause.
  void refuseIfGuarded(FileIdentity identity, Step step);
  // The cause of the last refusal of a guarded file.
  const std::string& refusalCause() const { return refusalCause_; }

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
  std::map<FileIdentity, std::string> guarded_;
  std::string refusalCause_;
};

// An entry of an open host directory, by its host name. A command-line path
// is the entry `name` of kProcessDirectory.
struct HostLocation {
  int directoryFd = -1;
  std::string name;
  bool exists = false;  // false: the opener creates it
  // The name that was looked up (upper case), when it was found through the
  // directory's kept listing.
  std::string lookedUp;
};

// The directories of a name below the root, walked in order (each found
// case-insensitively); the last one is handed back open, for search only (or
// the root itself, borrowed). A directory that is missing, or is no
// directory, is "Path not found".
Fd walkDirectories(FileSystem& fileSystem, char drive,
                   const std::vector<std::string>& directories, Access access,
                   Step step);

// The entry of `directoryFd` that `name` (upper case) names, compared with
// ASCII upper-casing only: an exact match wins, otherwise the first match in
// byte order; without one, the new entry `name`. In a directory that cannot
// be listed, the exact name or the failure of the refused read.
HostLocation findHostEntry(FileSystem& fileSystem, int directoryFd,
                           std::string name, Access access, Step step);

// Binary access asks for read and write, then write only, then read only; a
// missing file is created with length 0 first, an existing one used as it
// stands. Output access writes only: a missing file is created, an existing
// one emptied. A directory is no file for either access.
// What an opening is for: an output (a listing, a driver or code-tail
// file), which a guarded file refuses; or the library, which is read.
enum class Role { kOutput, kLibrary };

OpenFile openHostFile(FileSystem& fileSystem, const HostLocation& location,
                      Access access, Step step, Role role = Role::kOutput);

// A driver or code-tail file of the command line: written to a new
// temporary file beside `location` and put in place of it when closed
// (Replacement), with `keepExisting` (-n) never over a file that exists by
// then. An existing entry that is a directory or a guarded file is refused
// here, before anything is written.
OpenFile openReplacement(FileSystem& fileSystem, const HostLocation& location,
                         bool keepExisting, Step step);

// Reading only, for a library named on the command line: a missing file is
// an error (never created) and nothing is ever written through it.
OpenFile openHostFileForReading(FileSystem& fileSystem,
                                const HostLocation& location, Step step);

// An open descriptor read as a library (a copy made of one that cannot be
// positioned): as openHostFileForReading hands a file over.
OpenFile adoptForReading(FileSystem& fileSystem, Fd fd, Step step);

// `fd` as a text stream (standard output of the command line), buffered
// unless it is a terminal; never closed. A negative `fd` (a standard output
// that was closed) fails at the first write that reaches it.
OpenFile openTextStream(FileSystem& fileSystem, int fd);

// NUL, or the screen or standard output of the sinks.
OpenFile openDevice(FileSystem& fileSystem, FileKind device, Access access);

// A name as the run gives it: resolved by the name rules, its directories
// walked from the root (each found case-insensitively), its last part found
// the same way or created, then opened. Makes the break check first.
OpenFile openByName(FileSystem& fileSystem, std::string_view name,
                    Access access, Step step, Role role = Role::kOutput);

inline OpenFile openBinary(FileSystem& fileSystem, std::string_view name,
                           Step step) {
  return openByName(fileSystem, name, Access::kBinary, step);
}

inline OpenFile openOutput(FileSystem& fileSystem, std::string_view name,
                           Step step) {
  return openByName(fileSystem, name, Access::kOutput, step);
}

}  // namespace drvlib::files
