// The command-line face, `drvlib [OPTION]... LIBRARY...`: each LIBRARY a run
// of its own on the same walk, cleaning, line formats and extraction as the
// dialogue, with host paths in place of names on drive C:. Standard output
// carries data only; every problem is one line on standard error.
#pragma once

#include "run/command_line_options.hpp"
#include "run/command_line_reports.hpp"

namespace drvlib::run {

// Runs every library of `settings` and gives the exit status: 0 all done,
// 1 a problem with a library or a file, 130 a break.
int runCommandLine(const CommandLine& settings);

}  // namespace drvlib::run
