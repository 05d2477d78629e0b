// Opening files: the drive C: the run's names are resolved on, and the one
// opener that takes a host location or a device and hands over an open file.
#pragma once

#include <string>
#include <string_view>

#include "failure/failure.hpp"
#include "files/access.hpp"
#include "files/directory_index.hpp"
#include "files/host_files.hpp"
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

 private:
  HostFiles& host_;
  int rootFd_;
  DeviceSinks sinks_;
  DirectoryIndex index_;
};

// An entry of an open host directory, by its host name.
struct HostLocation {
  int directoryFd = -1;
  std::string name;
  bool exists = false;  // false: the opener creates it
};

// Binary access asks for read and write, then write only, then read only; a
// missing file is created with length 0 first, an existing one used as it
// stands. Output access writes only: a missing file is created, an existing
// one emptied. A directory is no file for either access.
OpenFile openHostFile(FileSystem& fileSystem, const HostLocation& location,
                      Access access, Step step);

// NUL, or the screen or standard output of the sinks.
OpenFile openDevice(FileSystem& fileSystem, FileKind device, Access access);

// A name as the run gives it: resolved by the name rules, its directories
// walked from the root (each found case-insensitively), its last part found
// the same way or created, then opened. Makes the break check first.
OpenFile openByName(FileSystem& fileSystem, std::string_view name,
                    Access access, Step step);

inline OpenFile openBinary(FileSystem& fileSystem, std::string_view name,
                           Step step) {
  return openByName(fileSystem, name, Access::kBinary, step);
}

inline OpenFile openOutput(FileSystem& fileSystem, std::string_view name,
                           Step step) {
  return openByName(fileSystem, name, Access::kOutput, step);
}

}  // namespace drvlib::files
