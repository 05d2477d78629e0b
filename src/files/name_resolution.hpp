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

}  // namespace drvlib::files
