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

// How many of the libraries done with may keep their descriptors to be
// closed together, in one call where their numbers follow on, when `held`
// are held open; 0 where the host closes each on its own.
std::size_t librariesClosedTogether(std::size_t held);

}  // namespace drvlib::run
