// The round trip of --create in the tests: libraries in the plain layout
// drawn at random, and what --create from driver files cannot keep of a
// library.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace drvlib::testkit {

// A library in the plain layout: its header, its whole directory, then the
// bodies back to back in entry order, and nothing after them.
bool isPlain(const std::string& bytes);

// A library in the plain layout with every field drawn at random: names in
// any case, padded with NULs or blanks, any header word and reserved bytes,
// texts of any bytes; now and then a few bytes changed.
std::string plainLibrary(std::mt19937& random);

// The entries' file names as -x writes them: the cleaned name upper-cased,
// trailing blanks dropped, ".DVR".
std::vector<std::string> driverFileNames(const std::string& library);

// The library as --create from its driver files keeps it: the names as the
// file names give them (upper case, blank-padded), the reserved bytes and
// the header's first word zero. The offsets are the layout's.
std::string asCreated(std::string library);

// A -j line without its offsets and positions.
std::string withoutOffsets(const std::string& json);

}  // namespace drvlib::testkit
