// Renaming a file within one directory without ever replacing an existing
// name: the step that makes -n atomic. The host decides how.
#pragma once

namespace drvlib::files {

// Renames `from` to `to` in `dirFd`; fails with EEXIST, and leaves both
// names as they were, when `to` exists. 0, or -1 with errno set.
int renameNoReplace(int dirFd, const char* from, const char* to);

}  // namespace drvlib::files
