/*
 * Sorts errno values into failure codes by chains of tests where the first match returns and the
 * rest fall to kPathFileAccessError. The same error can differ by moment: ENOSPC gives
 * kTooManyFiles while creating, but kDiskFull in a transfer.
 */
#include "files/host_errors.hpp"

#include <cerrno>

namespace drvlib::files {

namespace {

// Write protection, locks and busy files are the "sharing or lock" refusals.
bool isLockRefusal(int error) {
  // EAGAIN and EWOULDBLOCK are one number on many hosts, which this chain allows and a switch
  // would reject as duplicate cases.
  return error == EROFS || error == EAGAIN || error == EWOULDBLOCK ||
         error == EBUSY || error == ETXTBSY;
}

}  // namespace

FailureCode openFailure(int error, Access access, bool creating) {
  if (error == ENOENT || error == ENOTDIR) return FailureCode::kPathNotFound;
  if (error == ENAMETOOLONG) return FailureCode::kBadFileName;
  if (isLockRefusal(error)) return FailureCode::kPermissionDenied;
  if (error == ENOSPC || error == kQuotaExceeded) {
    return creating ? FailureCode::kTooManyFiles
                    : FailureCode::kPathFileAccessError;
  }
  if (error == EMFILE || error == ENFILE) {
    return access == Access::kOutput ? FailureCode::kTooManyFiles
                                     : FailureCode::kPathFileAccessError;
  }
  if (error == EIO) return FailureCode::kDeviceIoError;
  if (error == ENXIO || error == ENODEV) return FailureCode::kDeviceUnavailable;
  return FailureCode::kPathFileAccessError;
}

FailureCode transferFailure(int error, bool device) {
  // Comes before the errno tests, so ENOSPC on a device never turns into kDiskFull.
  if (device) return FailureCode::kDeviceIoError;
  if (error == ENOSPC || error == kQuotaExceeded || error == EFBIG) {
    return FailureCode::kDiskFull;
  }
  if (isLockRefusal(error)) return FailureCode::kPermissionDenied;
  if (error == EIO || error == ENXIO || error == ENODEV) {
    return FailureCode::kDeviceIoError;
  }
  return FailureCode::kPathFileAccessError;
}

bool isAccessRefusal(int error) {
  // EACCES and EPERM count here although openFailure reports them as kPathFileAccessError, not
  // kPermissionDenied.
  return error == EACCES || error == EPERM || isLockRefusal(error);
}

}  // namespace drvlib::files
