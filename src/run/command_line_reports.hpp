// The command line's reports: one line on standard error per problem,
// "drvlib: FILE: cause" or "drvlib: LIBRARY: entry N: cause".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/failure.hpp"
#include "library/library.hpp"

namespace drvlib::run {

inline constexpr std::string_view kProgramName = "drvlib";

// What a failure report names: the files of the run as the user gave them,
// and where the walk was.
struct FailureSubjects {
  std::string_view library;
  std::string_view listing;       // "standard output" when it goes there
  std::string_view commaListing;  // likewise
  std::string_view debugListing;  // likewise
  std::string_view extracted;     // the driver or code-tail file last opened
  std::int32_t entryNumber = 0;
  const library::DirectoryEntry* entry = nullptr;
  std::string_view cleanName;
  // What a guarded file that refused an output is ("is also the listing
  // (REP.LST); not overwritten"), when one did.
  std::string_view refusalCause;
};

// "FILE: cause" or "LIBRARY: entry N: cause", the cause in the host's words
// when the host refused something: the line a failure is reported with,
// after "drvlib: ".
std::string describeFailure(const RunFailure& failure,
                            const FailureSubjects& subjects);

// The cause alone of that line: "No such file or directory".
std::string failureCause(const RunFailure& failure,
                         const FailureSubjects& subjects);

// Whether a failure is one of an output that every library writes to (a
// listing or standard output): the libraries after it cannot be reported.
bool failsSharedOutput(const RunFailure& failure);

// "drvlib: " and `line` on standard error, with the host's line end.
void writeError(std::string_view line);

}  // namespace drvlib::run
