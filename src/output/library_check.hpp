// The structure check of a library, as a pure function of its size and the
// entries read from it: the file holds its header and its directory, every
// body lies inside the file, every driver length covers the driver's 64-byte
// header, and no entry's name is refused as a file name for its driver and
// code-tail files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "library/library.hpp"

namespace drvlib::output {

struct CheckedEntry {
  std::int32_t entryNumber;
  library::DirectoryEntry entry;
};

struct StructureProblem {
  std::int32_t entryNumber;  // 0 for a problem of the library as a whole
  std::string text;
};

// `entries` are those the directory holds wholly inside the file (a
// directory that runs past the end is one problem, not one per entry).
std::vector<StructureProblem> checkStructure(
    std::int64_t fileSize, std::int16_t entryCount,
    std::span<const CheckedEntry> entries);

// How many entries of a directory of `entryCount` lie wholly inside a file
// of `fileSize` bytes.
std::int32_t entriesInsideFile(std::int64_t fileSize, std::int16_t entryCount);

}  // namespace drvlib::output
