// The library of the whole-program cases that every host runs: one driver
// whose texts need cleaning, and the lines each listing gives it; the
// answers as redirected input, and the failure report as it ends a run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/library_builder.hpp"

namespace drvlib::testkit {

using Answers = std::vector<std::string>;

inline std::string lines(const Answers& answers,
                         std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& answer : answers) {
    text += answer;
    text += end;
  }
  return text;
}

inline std::string report(std::string_view message, std::string_view step) {
  return "\r\n" + std::string(message) +
         " in line No line number in module QZ       at address 1C4D:" +
         std::string(step) + "\r\n";
}

// One driver whose texts need cleaning, its 5-byte body right after the
// directory.
inline EntryFields epson() {
  return {.name = "EPSON",
          .bodyOffset = 84,
          .reserved = 0x11223344,
          .driverLength = 64 + 5,
          .carried = std::string("\x07\x00\x0D\x0A\x1A\xFF", 6),
          .shortText = "Epson, \"FX\" 80",
          .longText =
              "Dot matrix\x15"
              "9-pin\xE9"
              "t"};
}

inline LibraryBuilder oneDriver() {
  LibraryBuilder builder;
  builder.entry(epson()).body("BODY!");
  return builder;
}

inline const std::string kCountLine =
    "  1  drivers in the library DRIVERS.LBR\r\n";
inline const std::string kEntryLine =
    "  1 r200 EPSON    Epson, \"FX\" 80   Dot matrix . 9-pin t\r\n";
inline const std::string kCommaLine =
    "\"1\",\"r200\",\"EPSON\",\"Epson, \"FX\" 80\",\"Dot matrix . 9-pin "
    "t\"\r\n";
// Offset 0x54, length 0x45, end 0x54 + 0x45 - 64 = 0x59.
inline const std::string kDebugLine =
    "  1 r200 EPSON    54 45 59 Epson, \"FX\" 80   Dot matrix . 9-pin t\r\n";

}  // namespace drvlib::testkit
