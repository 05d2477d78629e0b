// The listings of the command line for a person and for a shell loop, as
// pure functions of the entries chosen:
//
//   -l -v  a header line, then per entry its number, cleaned name, driver
//          length, body length and body offset in decimal, and its short and
//          long texts as stored (code page 437 decoded to UTF-8), each
//          column as wide as its widest cell; then a total line,
//          "2 entries, 10 bytes of bodies" ("2 of 6 entries" when only some
//          were chosen).
//   -1     the cleaned names alone, trailing blanks dropped, one per line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/verdict.hpp"

namespace drvlib::output {

// `entryCount` is the library's count; `chosen` tells whether -e chose
// among its entries. Lines end with `lineEnd`.
std::string longListing(std::span<const CheckedEntry> entries,
                        std::int16_t entryCount, bool chosen,
                        std::string_view lineEnd);

std::string namesListing(std::span<const CheckedEntry> entries,
                         std::string_view lineEnd);

}  // namespace drvlib::output
