// The lines the command line reports a library's verdict with, after
// "drvlib: ", as pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "output/library_check.hpp"

namespace drvlib::run {

// "LIB: not a driver library, or cut short: ..." and, for a directory cut
// short, "LIB: entries 3 to 5 lie past the end of the file".
std::vector<std::string> libraryReports(std::string_view library,
                                        const output::LibraryVerdict& verdict);

// "LIB: entry 6 (TOSH): problem; problem", every problem of the entry.
std::string entryReport(std::string_view library,
                        const output::EntryProblems& problems);

// "LIB: entries 1 (A) and 2 (a) unpack to one file".
std::string sameFileReport(std::string_view library,
                           const output::SameFile& same);

// "FILE: entry 2 (a) replaces the file of entry 1 (A)", or with -n, when the
// file was left as it stood, "FILE: entry 2 (a) not written: the file of
// entry 1 (A) is kept".
std::string replacedFileReport(std::string_view file,
                               const output::SameFile& same, bool written);

}  // namespace drvlib::run
