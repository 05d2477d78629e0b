// --create: a new library written from driver files, each file one entry in
// the order given, in the plain layout; or, with --from-json, the library
// that a -j line describes, from the driver files that -x wrote of it.
// Every input is read and checked before anything is written, and the
// library appears only whole (files::WholeFile) or on standard output.
#pragma once

#include "run/command_line_options.hpp"

namespace drvlib::run {

// The exit status: 0 written (or kept by -n), 1 a problem with an input or
// the library, 2 a file that is two of the call's files, 130 a break.
int runLibraryCreation(const CommandLine& settings, int standardOutputFd);

}  // namespace drvlib::run
