// What a name given to the run stands for, as one pure function: from the
// name, the access it is opened with and the drive's state to a refusal, a
// device, or the host path below the drive's root. Nothing here touches the
// host; the opener walks what this gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.hpp"
#include "files/access.hpp"
#include "files/name_rules.hpp"

namespace drvlib::files {

// The current drive and its current directory; drive C: and its root unless
// the host has drives of its own, which `otherDrive` then gives.
struct DriveState {
  char drive = 'C';
  std::string_view currentDirectory = "\\";
  OtherDriveDirectory otherDrive;
};

// Read in this order: the directories are walked from the root first (each
// must exist, also in front of a device name, as "dir\NUL" tells whether dir
// exists); then the name is refused, or is a device, or is the host entry
// `fileName` of the last directory. Exactly one of the three is set.
struct Resolution {
  char drive = 'C';  // the drive whose root the directories start from
  std::vector<std::string> directories;
  std::optional<FailureCode> failure;
  std::optional<FileKind> device;
  std::string fileName;
};

Resolution resolveName(std::string_view name, Access access,
                       const DriveState& drive = {});

// A file of one directory, as resolveName gives `directory` + "\" +
// fileName: walks tells whether the directory's directories are walked
// before the failure, the device or the host entry `fileName` applies.
struct FileInDirectory {
  bool walks = false;
  std::optional<FailureCode> failure;
  std::optional<FileKind> device;
  std::string fileName;
};

// The names of many files in one directory (the target subdirectory), with
// the directory resolved once; each file name is still judged as part of
// the whole name.
class DirectoryResolution {
 public:
  DirectoryResolution(std::string_view directory, Access access,
                      const DriveState& drive = {});

  // The drive and the directories to walk, from its root.
  char drive() const { return names_.directory().prepared.drive; }
  const std::vector<std::string>& directories() const { return directories_; }

  // For a `fileName` that is one name part: not empty, no separator, no
  // "." or ".." step.
  FileInDirectory resolve(std::string_view fileName) const;

 private:
  std::string directory_;
  Access access_;
  DriveState drive_;
  NamesInDirectory names_;
  // The directory alone settles nothing: its part is prepared without
  // refusal and it names no device of the system.
  bool plain_ = false;
  std::vector<std::string> directories_;
};

}  // namespace drvlib::files
