// The opener's way of writing a command-line driver or code-tail file (see
// Role::kReplacement): the opener itself calls it.
#pragma once

#include "files/opener.hpp"

namespace drvlib::files {

// Opens a new temporary file beside `location`, to be put in place of it
// when closed. An existing entry that is a directory or a guarded file is
// refused here, before anything is written.
OpenFile openReplacement(FileSystem& fileSystem, const HostLocation& location,
                         bool keepExisting, Step step);

}  // namespace drvlib::files
