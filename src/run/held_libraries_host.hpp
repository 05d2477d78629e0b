// What a host gives the command line's opening of its libraries
// (call_files.cpp), defined in the host's held-libraries file; for the host
// files only.
#pragma once

#include <cstddef>

namespace drvlib::run {

// How many of the first libraries keep the descriptor of the start for
// their turn, so that thousands of libraries stay within the process's
// descriptors.
std::size_t librariesHeldOpen();

}  // namespace drvlib::run
