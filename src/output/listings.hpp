// Writing the lines of the three listings to their open outputs. Each writer
// forms its line in the caller's line buffer (reused from line to line, so a
// line costs no allocation once it has grown to the longest) and hands it to
// the output in one write, which makes the break check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/opener.hpp"
#include "library/library.hpp"
#include "output/line_format.hpp"

namespace drvlib::output {

// The buffer a listing line is formed in, shared by every listing.
using LineBuffer = std::string;

void writeCountLine(files::OpenFile& listing, LineBuffer& line,
                    std::int16_t entryCount, std::string_view libraryName);
void writeEntryLine(files::OpenFile& listing, LineBuffer& line,
                    const EntryLineData& data);
void writeCommaLine(files::OpenFile& commaListing, LineBuffer& line,
                    const EntryLineData& data);
// "Overflow" for a driver length of -32768..-32705, before any byte of the
// line is written.
void writeDebugLine(files::OpenFile& debugListing, LineBuffer& line,
                    const EntryLineData& data,
                    const library::DirectoryEntry& entry);
void writeListingEnd(files::OpenFile& listing, LineBuffer& line);

}  // namespace drvlib::output
