// The lines the command line reports a library's verdict with: its
// problems on standard error, after "drvlib: ", and -t's one line per
// library on standard output; as pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/verdict.hpp"

namespace drvlib::output {

// "LIB: not a driver library, or cut short: ..." and, for a directory cut
// short, "LIB: entries 3 to 5 lie past the end of the file".
std::vector<std::string> libraryReports(std::string_view library,
                                        const LibraryVerdict& verdict);

// "LIB: entry 6 (TOSH): problem; problem", every problem of the entry.
std::string entryReport(std::string_view library,
                        const EntryProblems& problems);

// "LIB: entries 1 (A) and 2 (a) unpack to one file".
std::string sameFileReport(std::string_view library, const SameFile& same);

// "FILE: entry 2 (a) replaces the file of entry 1 (A)", or with -n, when the
// file was left as it stood, "FILE: entry 2 (a) not written: the file of
// entry 1 (A) is kept".
std::string replacedFileReport(std::string_view file, const SameFile& same,
                               bool written);

// -t's line for a library that was read: "LIB: OK, 6 drivers",
// "LIB: FAILED, 5 damaged entries", "LIB: not a driver library", ...
// (`entryCount` the library's own, whatever -e chose).
std::string testVerdict(std::string_view library, const LibraryVerdict& verdict,
                        std::int32_t entryCount);

// -t's line for a library that could not be read to its verdict:
// "LIB: cannot be read (No such file or directory)".
std::string unreadableVerdict(std::string_view library, std::string_view cause);

// -t's last line with several libraries: "3 libraries: 1 OK, 2 failed".
std::string testSummary(std::int32_t libraries, std::int32_t sound);

}  // namespace drvlib::output
