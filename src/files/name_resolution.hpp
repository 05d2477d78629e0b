// What a name given to the run stands for, as one pure function: from the
// name, the access it is opened with and the drive's state to a refusal, a
// device, or the host entry below the drive's root. Nothing here touches the
// host; the opener walks what this gives.
#pragma once

#include <string>
#include <string_view>
#include <variant>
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

// The directories of a name, from the root of `drive` down.
struct DirectoryPath {
  char drive = 'C';
  std::vector<std::string> directories;
};

// The name is refused. A reserved device name that refuses the access
// (CON for binary bytes, AUX) is refused once the directories in front of
// it are found (`walksFirst`); any other refusal walks nothing.
struct Refusal {
  FailureCode failure;
  bool walksFirst = false;
};

// A device, reached once the directories in front of it are found ("dir\NUL"
// tells whether dir exists); a device of the system has none.
struct Device {
  FileKind kind;
};

// The host entry of the last directory, upper case, looked up there
// case-insensitively or created.
struct HostEntry {
  std::string name;
};

// What the last part of a name stands for: exactly one of the three.
using Named = std::variant<Refusal, Device, HostEntry>;

// Whether the directories are walked before `named` applies.
inline bool walksDirectories(const Named& named) {
  const Refusal* refusal = std::get_if<Refusal>(&named);
  return refusal == nullptr || refusal->walksFirst;
}

// A whole name: its directories, walked first when walksDirectories says so,
// then what it names.
struct Resolution {
  DirectoryPath directory;
  Named named;
};

// What a name prepared by the name rules stands for, for `access`, on a
// host whose current drive is `currentDrive`.
Resolution resolveName(NameResult prepared, Access access, char currentDrive);

// A name as given: prepared by the name rules, then resolved.
inline Resolution resolveName(std::string_view name, Access access,
                              const DriveState& drive = {}) {
  return resolveName(
      prepareName(name, drive.drive, drive.currentDirectory, drive.otherDrive),
      access, drive.drive);
}

// The names of many files in one directory (the target subdirectory), with
// the directory resolved once; each file name is still judged as part of
// the whole name, and `directory() + "\" + fileName` resolves as one name.
class DirectoryResolution {
 public:
  DirectoryResolution(std::string_view directory, Access access,
                      const DriveState& drive = {});

  // The drive and the directories to walk, from its root.
  const DirectoryPath& directory() const { return path_; }

  // For a `fileName` that is one name part: not empty, no separator, no
  // "." or ".." step.
  Named resolve(std::string_view fileName) const;

 private:
  std::string directory_;
  Access access_;
  DriveState drive_;
  NamesInDirectory names_;
  // The directory alone settles nothing: its part is prepared without
  // refusal and it names no device of the system.
  bool plain_ = false;
  DirectoryPath path_;
};

}  // namespace drvlib::files
