// The stored texts of a directory entry as the PC showed them: code page 437
// decoded to UTF-8, so that accented letters and box-drawing characters
// survive where the cleaned texts show blanks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace drvlib::library {

// Every byte is one character of the PC's screen font: 0x20..0x7E are ASCII,
// 0x01..0x1F and 0x7F the font's symbols (0x15 is the section sign that the
// long text uses as a separator), 0x80..0xFF letters, box drawing and
// symbols. 0x00 shows as a blank.
std::string decodeCp437(std::span<const std::uint8_t> bytes);

// The field with its trailing NUL bytes and blanks dropped, decoded.
std::string storedText(std::span<const std::uint8_t> field);

}  // namespace drvlib::library
