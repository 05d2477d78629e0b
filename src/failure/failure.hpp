// The failure vocabulary of drvlib: the fixed failure codes with their
// message texts, the enumeration of failing steps that gives a report its
// location, and raiseFailure, which every layer uses to end the run.
#pragma once

#include <cstdint>
#include <string_view>

namespace drvlib {

// The message numbers of the system, fixed; each has one message text.
enum class FailureCode : std::uint16_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileMode = 54,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message text of a code, exactly as reported; "Unprintable error" for a
// number without one.
std::string_view messageText(FailureCode code);

// The failing step. The report's location is built from this number, so a
// step keeps its location from build to build: only ever add at the end.
enum class Step : std::uint16_t {
  kNone = 0,
  kReadAnswer = 1,
  kOpenLibrary = 2,
  kOpenListing = 3,
  kOpenCommaListing = 4,
  kOpenDebugListing = 5,
  kReadHeader = 6,
  kReadEntry = 7,
  kFormBodyPosition = 8,
  kWriteCountLine = 9,
  kWriteEntryLine = 10,
  kWriteCommaLine = 11,
  kWriteDebugLine = 12,
  kWriteListingEnd = 13,
  kFormDebugEnd = 14,
  kOpenDriverFile = 15,
  kWriteDriverHeader = 16,
  kPositionDriverBody = 17,
  kDriverBodyLength = 18,
  kReadDriverBody = 19,
  kWriteDriverBody = 20,
  kCloseDriverFile = 21,
  kRewindDriverEntry = 22,
  kOpenCodeTail = 23,
  kPositionCodeTailBody = 24,
  kCodeTailBodyLength = 25,
  kReadCodeTailBody = 26,
  kWriteCodeTailBody = 27,
  kCloseCodeTail = 28,
  kRewindCodeTailEntry = 29,
  kCloseLibrary = 30,
  kCloseListing = 31,
  kCloseCommaListing = 32,
  kCloseDebugListing = 33,
  kCloseUnfinishedFile = 34,  // a driver or code-tail file a failure left open
};

// The fixed first group of every location shown in a report.
inline constexpr std::uint16_t kLocationSegment = 0x1C4D;

// A failure that ends the run; thrown by raiseFailure, caught once at the
// top of the run.
struct RunFailure {
  FailureCode failureCode;
  Step step;
  // The host's errno behind the failure, 0 when the host refused nothing
  // (a number out of range, a name the rules refuse). The dialogue shows the
  // failure code alone; the command line names the host's cause.
  int hostError = 0;
};

// Ends the failing step and everything after it.
[[noreturn]] void raiseFailure(FailureCode code, Step step, int hostError = 0);

}  // namespace drvlib
