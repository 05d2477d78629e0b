/*
 * Turns errno values into failure codes and into fixed words. openFailure and transferFailure test
 * the error from the top, the first match wins, and what no test names becomes
 * kPathFileAccessError. They differ on purpose: ENOSPC is kDiskFull in a transfer but
 * kTooManyFiles when a file is being created. Both share isLockRefusal with isAccessRefusal, so a
 * change there moves all three. hostErrorText searches the table here and then the list that each
 * host supplies along with kQuotaExceeded.
 */
#include "files/host_errors.hpp"

#include <cerrno>
#include <string>

namespace drvlib::files {

namespace {

// The errors every host's C++ library names, in the order of their Linux
// numbers. Where two names are one number on a host (EAGAIN and
// EWOULDBLOCK, ENOTSUP and EOPNOTSUPP), the first is found and their words
// agree.
constexpr HostErrorWords kErrorWords[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {ESRCH, "No such process"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {E2BIG, "Argument list too long"},
    {ENOEXEC, "Exec format error"},
    {EBADF, "Bad file descriptor"},
    {ECHILD, "No child processes"},
    {EAGAIN, "Resource temporarily unavailable"},
    {EWOULDBLOCK, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EFAULT, "Bad address"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENODEV, "No such device"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ENOTTY, "Inappropriate ioctl for device"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EMLINK, "Too many links"},
    {EPIPE, "Broken pipe"},
    {EDOM, "Numerical argument out of domain"},
    {ERANGE, "Numerical result out of range"},
    {EDEADLK, "Resource deadlock avoided"},
    {ENAMETOOLONG, "File name too long"},
    {ENOLCK, "No locks available"},
    {ENOSYS, "Function not implemented"},
    {ENOTEMPTY, "Directory not empty"},
    {ELOOP, "Too many levels of symbolic links"},
    {ENOMSG, "No message of desired type"},
    {EIDRM, "Identifier removed"},
    {ENOSTR, "Device not a stream"},
    {ENODATA, "No data available"},
    {ETIME, "Timer expired"},
    {ENOSR, "Out of streams resources"},
    {ENOLINK, "Link has been severed"},
    {EPROTO, "Protocol error"},
    {EBADMSG, "Bad message"},
    {EOVERFLOW, "Value too large for defined data type"},
    {EILSEQ, "Invalid or incomplete multibyte or wide character"},
    {ENOTSOCK, "Socket operation on non-socket"},
    {EDESTADDRREQ, "Destination address required"},
    {EMSGSIZE, "Message too long"},
    {EPROTOTYPE, "Protocol wrong type for socket"},
    {ENOPROTOOPT, "Protocol not available"},
    {EPROTONOSUPPORT, "Protocol not supported"},
    {ENOTSUP, "Operation not supported"},
    {EOPNOTSUPP, "Operation not supported"},
    {EAFNOSUPPORT, "Address family not supported by protocol"},
    {EADDRINUSE, "Address already in use"},
    {EADDRNOTAVAIL, "Cannot assign requested address"},
    {ENETDOWN, "Network is down"},
    {ENETUNREACH, "Network is unreachable"},
    {ENETRESET, "Network dropped connection on reset"},
    {ECONNABORTED, "Software caused connection abort"},
    {ECONNRESET, "Connection reset by peer"},
    {ENOBUFS, "No buffer space available"},
    {EISCONN, "Transport endpoint is already connected"},
    {ENOTCONN, "Transport endpoint is not connected"},
    {ETIMEDOUT, "Connection timed out"},
    {ECONNREFUSED, "Connection refused"},
    {EHOSTUNREACH, "No route to host"},
    {EALREADY, "Operation already in progress"},
    {EINPROGRESS, "Operation now in progress"},
    {ECANCELED, "Operation canceled"},
    {EOWNERDEAD, "Owner died"},
    {ENOTRECOVERABLE, "State not recoverable"},
};

// Write protection, locks and busy files are the "sharing or lock" refusals.
bool isLockRefusal(int error) {
  // Comparisons rather than a switch: where EAGAIN and EWOULDBLOCK are one number, two case labels
  // for them would not compile.
  return error == EROFS || error == EAGAIN || error == EWOULDBLOCK ||
         error == EBUSY || error == ETXTBSY;
}

}  // namespace

// `creating` matters only for a full disk or quota, and `access` only when descriptors run out.
// EACCES and EPERM have no test of their own and reach the last return.
FailureCode openFailure(int error, Access access, bool creating) {
  // ENOTDIR belongs here because a path that goes through a plain file can name nothing.
  if (error == ENOENT || error == ENOTDIR) return FailureCode::kPathNotFound;
  if (error == ENAMETOOLONG) return FailureCode::kBadFileName;
  if (isLockRefusal(error)) return FailureCode::kPermissionDenied;
  // With ENOSPC, creating a file gives kTooManyFiles, while opening an existing one gives
  // kPathFileAccessError.
  if (error == ENOSPC || error == kQuotaExceeded) {
    return creating ? FailureCode::kTooManyFiles
                    : FailureCode::kPathFileAccessError;
  }
  // EMFILE is the limit of the process and ENFILE that of the whole system; both are treated
  // alike. Only output access reports them as kTooManyFiles.
  if (error == EMFILE || error == ENFILE) {
    return access == Access::kOutput ? FailureCode::kTooManyFiles
                                     : FailureCode::kPathFileAccessError;
  }
  if (error == EIO) return FailureCode::kDeviceIoError;
  // The same two errors are kDeviceIoError in transferFailure: a device missing at the open is
  // told apart from one that fails later.
  if (error == ENXIO || error == ENODEV) return FailureCode::kDeviceUnavailable;
  return FailureCode::kPathFileAccessError;
}

FailureCode transferFailure(int error, bool device) {
  // This test has to stay first: on a device, ENOSPC would otherwise be reported as kDiskFull and
  // EAGAIN as kPermissionDenied.
  if (device) return FailureCode::kDeviceIoError;
  // EFBIG, a file grown past the size allowed, counts as a full disk although space may be left.
  if (error == ENOSPC || error == kQuotaExceeded || error == EFBIG) {
    return FailureCode::kDiskFull;
  }
  if (isLockRefusal(error)) return FailureCode::kPermissionDenied;
  if (error == EIO || error == ENXIO || error == ENODEV) {
    return FailureCode::kDeviceIoError;
  }
  return FailureCode::kPathFileAccessError;
}

std::string hostErrorText(int error) {
  // The shared table comes first, so its words win for a number found in both. The array is made a
  // span by hand because a braced list needs one element type; the host's list may be empty, and
  // then its turn does nothing.
  for (const std::span<const HostErrorWords> words :
       {std::span<const HostErrorWords>(kErrorWords), kHostOnlyErrorWords}) {
    for (const HostErrorWords& known : words) {
      if (known.error == error) return std::string(known.words);
    }
  }
  // Reached by any number in neither table, negative ones too: -5 gives "Unknown error -5".
  return "Unknown error " + std::to_string(error);
}

// Wider than isLockRefusal by EACCES and EPERM, which openFailure reports as kPathFileAccessError.
// The failure code therefore cannot stand in for this test; it needs the errno itself.
bool isAccessRefusal(int error) {
  return error == EACCES || error == EPERM || isLockRefusal(error);
}

}  // namespace drvlib::files
