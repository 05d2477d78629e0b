/*
 * Maps a failure code to its fixed report text, and raises a failure as a RunFailure exception
 * carrying the code, the step and the host's errno. The two functions share no state.
 */
#include "failure/failure.hpp"

namespace drvlib {

// Every text is a string literal, so the returned view stays valid for the whole program.
std::string_view messageText(FailureCode code) {
  switch (code) {
    case FailureCode::kIllegalFunctionCall:
      return "Illegal function call";
    case FailureCode::kOverflow:
      return "Overflow";
    case FailureCode::kOutOfStringSpace:
      return "Out of string space";
    case FailureCode::kDeviceTimeout:
      return "Device timeout";
    case FailureCode::kDeviceFault:
      return "Device fault";
    case FailureCode::kOutOfPaper:
      return "Out of paper";
    case FailureCode::kBadFileMode:
      return "Bad file mode";
    case FailureCode::kDeviceIoError:
      return "Device I/O error";
    case FailureCode::kDiskFull:
      return "Disk full";
    case FailureCode::kInputPastEndOfFile:
      return "Input past end of file";
    case FailureCode::kBadRecordNumber:
      return "Bad record number";
    case FailureCode::kBadFileName:
      return "Bad file name";
    case FailureCode::kTooManyFiles:
      return "Too many files";
    case FailureCode::kDeviceUnavailable:
      return "Device unavailable";
    case FailureCode::kPermissionDenied:
      return "Permission denied";
    case FailureCode::kDiskNotReady:
      return "Disk not ready";
    case FailureCode::kDiskMediaError:
      return "Disk-media error";
    case FailureCode::kPathFileAccessError:
      return "Path/File access error";
    case FailureCode::kPathNotFound:
      return "Path not found";
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case. A number
  // cast to FailureCode that matches none, such as 99, ends here.
  return "Unprintable error";
}

// The throw unwinds the stack, so destructors of the steps in between run before the catch.
void raiseFailure(FailureCode code, Step step, int hostError) {
  throw RunFailure{code, step, hostError};
}

}  // namespace drvlib
