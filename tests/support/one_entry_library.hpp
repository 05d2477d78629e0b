// The smallest library a dialogue run lists, ONE.LBR, and the lines its
// listing shows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/library_builder.hpp"

namespace drvlib::testkit {

// A library of one count word and nothing else: its single entry lies past
// the end of the file and reads as zeros, so its listing line shows only
// the target subdirectory and blanks.
inline void writeOneEntryLibrary(const std::filesystem::path& path) {
  LibraryBuilder().entryCount(1).writeTo(path);
}

inline std::string zeroEntryLine(std::string_view targetDir) {
  return "  1 " + std::string(targetDir) + " " + std::string(8, ' ') + " " +
         std::string(16, ' ') + " \r\n";
}

inline constexpr std::string_view kOneEntryCountLine =
    "  1  drivers in the library ONE.LBR\r\n";

}  // namespace drvlib::testkit
