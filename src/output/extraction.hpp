// Unpacking one entry into its driver file (the 64 header bytes of the
// directory entry, then the body) and its code-tail file (the body alone),
// inside the target subdirectory, which is never created.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/opener.hpp"
#include "library/library.hpp"

namespace drvlib::output {

// The buffer that holds a body between its read and its write, reused from
// entry to entry.
using BodyBuffer = std::vector<std::uint8_t>;

// `file` is the slot the open driver file is held in, so that the end of the
// run closes it when a step fails half-way.
void writeDriverFile(files::FileSystem& fileSystem, files::OpenFile& library,
                     files::OpenFile& file, std::string_view targetDir,
                     std::string_view cleanName,
                     const library::EntryVisit& visit, BodyBuffer& body);

void writeCodeTailFile(files::FileSystem& fileSystem, files::OpenFile& library,
                       files::OpenFile& file, std::string_view targetDir,
                       std::string_view cleanName,
                       const library::EntryVisit& visit, BodyBuffer& body);

// Names refused before they reach the name rules: a driver name can never
// reach another directory, so the separators are refused along with the
// characters the rules refuse.
bool isAcceptableDriverName(std::string_view cleanName);

}  // namespace drvlib::output
