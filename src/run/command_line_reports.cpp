#include "run/command_line_reports.hpp"

#include <unistd.h>

#include <string>

#include "console/console.hpp"
#include "files/host_errors.hpp"
#include "files/host_streams.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::run {

namespace {

// What a report puts in front of its cause. kEntry is shown as the library's name plus the entry
// number.
enum class Subject { kLibrary, kEntry, kListing, kComma, kDebug, kExtracted };

Subject subjectOf(const RunFailure& failure) {
  // A host error of 0 means the program itself refused the step, not the system.
  const bool hostRefused = failure.hostError != 0;
  switch (failure.step) {
    case Step::kFormBodyPosition:
    case Step::kDriverBodyLength:
    case Step::kCodeTailBodyLength:
    case Step::kFormDebugEnd:
    case Step::kPositionDriverBody:
    case Step::kPositionCodeTailBody:
      return Subject::kEntry;
    // A read that fails with EIO names the library. ENOMEM under kOutOfStringSpace names the
    // entry, whose body did not fit.
    case Step::kReadDriverBody:
    case Step::kReadCodeTailBody:
      // No memory for a body is the entry's; a refused read the library's.
      return hostRefused &&
                     failure.failureCode != FailureCode::kOutOfStringSpace
                 ? Subject::kLibrary
                 : Subject::kEntry;
    // A permission refusal without a host error still names the output path, as that file is the
    // one being protected.
    case Step::kOpenDriverFile:
    case Step::kOpenCodeTail:
      // A name the rules refuse, or a device name, is the entry's.
      return hostRefused ||
                     failure.failureCode == FailureCode::kPermissionDenied
                 ? Subject::kExtracted
                 : Subject::kEntry;
    case Step::kWriteDriverHeader:
    case Step::kWriteDriverBody:
    case Step::kCloseDriverFile:
    case Step::kRewindDriverEntry:
    case Step::kWriteCodeTailBody:
    case Step::kCloseCodeTail:
    case Step::kRewindCodeTailEntry:
    case Step::kCloseUnfinishedFile:
      return Subject::kExtracted;
    case Step::kOpenListing:
    case Step::kWriteCountLine:
    case Step::kWriteEntryLine:
    case Step::kWriteListingEnd:
    case Step::kCloseListing:
      return Subject::kListing;
    case Step::kOpenCommaListing:
    case Step::kWriteCommaLine:
    case Step::kCloseCommaListing:
      return Subject::kComma;
    case Step::kOpenDebugListing:
    case Step::kWriteDebugLine:
    case Step::kCloseDebugListing:
      return Subject::kDebug;
    // Every step is named, so that a new one is given its subject here
    // (the compiler's -Wswitch asks for it) rather than taken for the
    // library's.
    case Step::kNone:
    case Step::kReadAnswer:
    case Step::kOpenLibrary:
    case Step::kReadHeader:
    case Step::kReadEntry:
    case Step::kCloseLibrary:
      return Subject::kLibrary;
  }
  // An enum can hold a value that no case names, so the function needs a return here too.
  return Subject::kLibrary;
}

std::string shortHeaderCause(const FailureSubjects& subjects) {
  // Without an entry the length is shown as 0 rather than read through a null pointer.
  const std::int32_t length =
      subjects.entry != nullptr ? subjects.entry->driverLength() : 0;
  return "the driver length " + std::to_string(length) +
         " does not cover its 64-byte header";
}

std::string cause(const RunFailure& failure, const FailureSubjects& subjects) {
  if (failure.hostError != 0) return files::hostErrorText(failure.hostError);
  const std::string name(text::trimTrailingBlanks(subjects.cleanName));
  const std::int64_t bodyOffset =
      subjects.entry != nullptr ? subjects.entry->bodyOffset() : 0;
  switch (failure.failureCode) {
    case FailureCode::kOverflow:
      if (failure.step == Step::kFormBodyPosition) {
        return "the body offset " + std::to_string(bodyOffset) +
               " lies past the largest position";
      }
      return shortHeaderCause(subjects);
    case FailureCode::kIllegalFunctionCall:
      return shortHeaderCause(subjects);
    case FailureCode::kBadRecordNumber:
      return "the body offset " + std::to_string(bodyOffset) + " is negative";
    case FailureCode::kBadFileName:
      return "the name \"" + name + "\" is refused as a file name";
    case FailureCode::kBadFileMode:
    case FailureCode::kDeviceUnavailable:
      if (subjectOf(failure) == Subject::kEntry) {
        return "the name \"" + name + "\" names a device";
      }
      break;
    case FailureCode::kPathFileAccessError:
      if (failure.step == Step::kOpenLibrary) {
        return "is another file than at the start of the call; not read";
      }
      break;
    case FailureCode::kPermissionDenied:
      if (!subjects.refusalCause.empty()) {
        return std::string(subjects.refusalCause);
      }
      return "is a library being read; not overwritten";
    default:
      break;
  }
  return std::string(messageText(failure.failureCode));
}

}  // namespace

// Reads only the subject texts its mapping picks, plus the entry details the cause needs, so those
// must match the failure's step.
std::string describeFailure(const RunFailure& failure,
                            const FailureSubjects& subjects) {
  std::string line;
  switch (subjectOf(failure)) {
    case Subject::kLibrary:
      line.append(subjects.library);
      break;
    case Subject::kEntry:
      line.append(subjects.library)
          .append(": entry ")
          .append(std::to_string(subjects.entryNumber));
      break;
    case Subject::kListing:
      line.append(subjects.listing);
      break;
    case Subject::kComma:
      line.append(subjects.commaListing);
      break;
    case Subject::kDebug:
      line.append(subjects.debugListing);
      break;
    case Subject::kExtracted:
      line.append(subjects.extracted);
      break;
  }
  line.append(": ").append(cause(failure, subjects));
  return line;
}

std::string failureCause(const RunFailure& failure,
                         const FailureSubjects& subjects) {
  return cause(failure, subjects);
}

// True for the listing, comma and debug outputs, which the libraries of a run share. A failed
// extracted file or entry gives false.
bool failsSharedOutput(const RunFailure& failure) {
  const Subject subject = subjectOf(failure);
  return subject == Subject::kListing || subject == Subject::kComma ||
         subject == Subject::kDebug;
}

void writeError(std::string_view line) {
  std::string text(kProgramName);
  text.append(": ").append(line).append(files::hostLineEnd());
  // The line is put together first and handed over as a whole, prefix and line end included.
  console::writeWhole(STDERR_FILENO, text);
}

}  // namespace drvlib::run
