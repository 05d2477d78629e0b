#include <windows.h>

#include <cerrno>

#include "files/host_errors.hpp"
#include "files/host_files_windows.hpp"

namespace drvlib::files {

// A number that no error of the C library has.
const int kQuotaExceeded = 200;

// Every error a Windows call is turned into has its words in the shared
// list.
const std::span<const HostErrorWords> kHostOnlyErrorWords{};

// Windows errors and the errno values whose failures they are meant to give:
//   ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND   ENOENT  "Path not found"
//     (a missing last name is created before it could be reported)
//   ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_BAD_PATHNAME,
//   ERROR_DIRECTORY                             ENAMETOOLONG "Bad file name"
//   ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION EBUSY, EAGAIN
//   ERROR_WRITE_PROTECT                          EROFS   "Permission denied"
//   ERROR_ACCESS_DENIED and any other            EACCES  "Path/File access
//                                                        error"
//   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL      ENOSPC  "Disk full" in a
//                                              transfer, "Too many files"
//                                              when creating
//   ERROR_TOO_MANY_OPEN_FILES                    EMFILE
//   ERROR_NOT_READY, ERROR_INVALID_DRIVE         ENXIO   "Device unavailable"
//   ERROR_CRC, ERROR_SEEK, ERROR_READ_FAULT,
//   ERROR_WRITE_FAULT                            EIO     "Device I/O error"
//   ERROR_BROKEN_PIPE, ERROR_NO_DATA,
//   ERROR_PIPE_NOT_CONNECTED                     EPIPE   (a closed reader)
//   ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS      EEXIST  (a name created
//                                                        meanwhile)
//   ERROR_OPERATION_ABORTED                      EINTR   (cancelled by a
//                                                        break)
int errnoForWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENAMETOOLONG;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_LOCK_VIOLATION:
      return EAGAIN;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
      return ENXIO;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return EIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_OPERATION_ABORTED:
      return EINTR;
    default:
      return EACCES;
  }
}

}  // namespace drvlib::files
