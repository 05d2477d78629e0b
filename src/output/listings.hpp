// Writing the lines of the three listings to their open outputs. Each writer
// makes the break check, forms its line in a buffer reused from line to line
// and hands it to the output in one write.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/file_access.hpp"
#include "library/library.hpp"
#include "output/line_format.hpp"

namespace drvlib::output {

void writeCountLine(files::OpenFile& listing, std::int16_t entryCount,
                    std::string_view libraryName);
void writeEntryLine(files::OpenFile& listing, const EntryLineData& data);
void writeCommaLine(files::OpenFile& commaListing, const EntryLineData& data);
// "Overflow" for a driver length of -32768..-32705, before any byte of the
// line is written.
void writeDebugLine(files::OpenFile& debugListing, const EntryLineData& data,
                    const library::DirectoryEntry& entry);
void writeListingEnd(files::OpenFile& listing);

// driverLength - 64 as a checked signed 16-bit difference: "Overflow" for
// raw lengths 0x8000..0x803F.
std::int16_t bodyLength(std::int16_t driverLength, Step step);

}  // namespace drvlib::output
