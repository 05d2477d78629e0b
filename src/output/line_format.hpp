// The byte layout of the listing lines, as pure functions that append to a
// caller's buffer (reused from line to line, so a line costs no allocation
// once the buffer has grown). Every line ends in CR LF.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace drvlib::output {

// The three-position number field: right-aligned in three positions, or "%"
// and the digits when they need more ("%1000", "%-100").
void appendNumberField(std::string& out, std::int32_t value);

// The decimal digits of the value, a minus sign first when negative.
void appendDecimalText(std::string& out, std::int32_t value);

// Unsigned 32-bit hexadecimal, capital letters, no leading zeros.
void appendHexText(std::string& out, std::uint32_t value);

// A line written in place into storage the caller has made room in (an
// open file's block buffer): the same appends as a string takes, without
// growing or checking.
struct LineCursor {
  char* at;
  void push_back(char c) { *at++ = c; }
  void append(std::string_view text) {
    // An empty text may have no storage at all.
    if (text.empty()) return;
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  void append(std::size_t count, char c) {
    std::memset(at, c, count);
    at += count;
  }
};

// The inputs of one entry's lines.
struct EntryLineData {
  std::int32_t entryNumber;
  std::string_view targetDir;
  std::string_view cleanName;   // 8 characters
  std::string_view cleanShort;  // 16 characters
  std::string_view cleanLong;   // 40..120 characters
};

// Each line goes into a string or a LineCursor (Out).

// "### " then " drivers in the library ", the library name, CR LF.
template <typename Out>
void formatCountLine(Out& out, std::int32_t entryCount,
                     std::string_view libraryName);

// "### & & & &": number, targetDir, cleanName, cleanShort, trimmed cleanLong.
template <typename Out>
void formatEntryLine(Out& out, const EntryLineData& data);

// Five quoted fields: "n","targetDir","cleanName","cleanShort","cleanLong",
// each text trimmed of trailing spaces, nothing escaped.
template <typename Out>
void formatCommaLine(Out& out, const EntryLineData& data);

// "### & & & & & & &": number, targetDir, cleanName, offset, length and end
// in hexadecimal, cleanShort, trimmed cleanLong. `bodyEnd` is
// bodyOffset + driverLength - 64, formed by the caller.
template <typename Out>
void formatDebugLine(Out& out, const EntryLineData& data,
                     std::int32_t bodyOffset, std::int16_t driverLength,
                     std::int64_t bodyEnd);

// The empty line that ends the listing.
template <typename Out>
void formatListingEnd(Out& out);

}  // namespace drvlib::output
