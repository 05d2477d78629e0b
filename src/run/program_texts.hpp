// The texts of --help and --version, with LF line ends. Each host's wiring
// says where the dialogue takes its names and writes the texts with its own
// line ends.
#pragma once

#include <string>
#include <string_view>

namespace drvlib::run {

// `whereNamesAre` goes on from the sentence before it, on its line, and
// ends in LF.
std::string helpText(std::string_view whereNamesAre);
std::string_view versionText();

// Writes the text of --help or --version on standard output and gives the
// exit status: 0, or 1 after "drvlib: write error: CAUSE" on standard error
// when standard output refused it (full, or closed).
int showProgramText(std::string_view text, std::string_view lineEnd);

// Where the dialogue takes its names on a POSIX host, for --help; the web
// host shows the same text, so that its --help is the Linux build's.
inline constexpr std::string_view kPosixWhereNamesAre =
    "\nDrive C: is the directory drvlib is started in.\n";

}  // namespace drvlib::run
