// The directory of a library as one JSON object on one line (JSON Lines):
//
//   {"library":PATH,"entryCount":N,"headerWord0":HEX,"entries":[ENTRY,...]}
//
// headerWord0 is the header's first two bytes in file order, lower-case
// hexadecimal, as the raw fields below give theirs.
//
// and per entry, in directory order (an entry keeps its number in the
// library when others are left out):
//
//   {"number":1,
//    "name":..,"shortText":..,"longText":..            cleaned, as the
//                                                      comma-delimited listing
//                                                      shows them (trimmed)
//    "storedName":..,"storedShortText":..,"storedLongText":..
//                                                      code page 437 decoded,
//                                                      trailing NULs and blanks
//                                                      dropped
//    "driverLength":..,"bodyOffset":..,"bodyPosition":..,"bodyLength":..
//                                                      signed, as read; the
//                                                      position is 1-based
//    "raw":{"driverName":HEX,"bodyOffset":HEX,"entryReserved":HEX,
//           "driverLength":HEX,"carriedLong":HEX,"carriedWord":HEX,
//           "shortText":HEX,"longText":HEX}}           the field's bytes in
//                                                      file order, lower-case
//                                                      hexadecimal
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "library/library.hpp"

namespace drvlib::output {

// A JSON string of `bytes`: the quote, the backslash and every control
// character escaped; well-formed UTF-8 kept; every byte that is not part of
// well-formed UTF-8 (a path is any bytes) becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view bytes);

// Two lower-case hexadecimal digits per byte.
void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes);

// "{"library":..,"entryCount":..,"headerWord0":..,"entries":[" : the start
// of the line.
void appendJsonLibraryStart(std::string& out, std::string_view libraryPath,
                            const library::LibraryHeader& header);

// One entry object, with a comma before it unless it is the first.
void appendJsonEntry(std::string& out, std::int32_t entryNumber,
                     const library::DirectoryEntry& entry, bool first);

// "]}" and the line end, LF.
void appendJsonLibraryEnd(std::string& out);

}  // namespace drvlib::output
