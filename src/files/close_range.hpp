// Closing a run of consecutive descriptors in one call. The host decides
// whether it can.
#pragma once

namespace drvlib::files {

// Whether the host has such a call at all (an older kernel may still
// refuse it).
bool hostClosesRanges();
// Closes every descriptor from `first` to `last`, each one the caller's:
// 0, or -1 with errno set (ENOSYS where the host or its kernel has no such
// call, and nothing is closed).
int closeDescriptorRange(int first, int last);

}  // namespace drvlib::files
