// What a name given to the run stands for, as one pure function: from the
// name, the access it is opened with and the drive's state, in one pass of
// the name rules, to a refusal, a device, or the host entry below the
// drive's root. Nothing here touches the host; the opener walks what this
// gives.
#pragma once

#include <cstddef>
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
  // The whole name as prepared, "C:\WORK\R2XX\NAME    .DVR" ("C:\" for the
  // root); empty when the name is refused before its parts are known (a
  // device of the system, a missing drive, a refused character, a bad part,
  // the length).
  std::string text;
};

// What a name stands for, for `access`, on a host whose current drive and
// directory are `drive`'s. Preparing a name, in this order:
//  1. Make it absolute: no "X:" in front, the current drive goes there; a
//     rest not starting with "\" or "/" gets the drive's current directory
//     in front, joined with "\". Another drive letter takes that drive's
//     current directory; a drive that does not exist is "Device
//     unavailable".
//  2. Refuse more than 129 characters in that absolute form.
//  3. Upper-case a..z, nothing else.
//  4. Refuse characters below 0x20, those of kRefusedNameChars, and "...".
//  5. Walk the steps between "\" and "/": empty ones and "." are dropped,
//     ".." takes away the part before it (none left: above the root).
//  6. Every other step is one name part (namePart).
// Every refusal but the drive's is "Bad file name". A device of the system
// is known by the raw name alone, before any of this.
Resolution resolveName(std::string_view name, Access access,
                       const DriveState& drive = {});

// The names of many files in one directory (the target subdirectory), with
// the directory's part prepared once; each file name is still judged as
// part of the whole name, and `directory() + "\" + fileName` resolves as
// one name.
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
  // The directory alone settles nothing: its part is prepared without
  // refusal and it names no device of the system.
  bool plain_ = false;
  // The absolute length of `directory` + "\" (made absolute, "C:" counted).
  std::size_t absoluteLength_ = 0;
  DirectoryPath path_;
};

}  // namespace drvlib::files
