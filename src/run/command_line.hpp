// The command-line face, `drvlib [OPTION]... LIBRARY...`: each LIBRARY a run
// of its own on the same walk, cleaning, line formats and extraction as the
// dialogue, with host paths in place of names on drive C:. Standard output
// carries data only; every problem is one line on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/failure.hpp"
#include "library/library.hpp"
#include "run/command_line_options.hpp"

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

// Whether a failure is one of an output that every library writes to (a
// listing or standard output): the libraries after it cannot be reported.
bool failsSharedOutput(const RunFailure& failure);

// Runs every library of `settings` and gives the exit status: 0 all done,
// 1 a problem with a library or a file, 130 a break.
int runCommandLine(const CommandLine& settings);

}  // namespace drvlib::run
