// The library of the output tests, as bytes: one entry EPSON whose driver
// file is a 64-byte header and a body of 20 bytes.
#pragma once

#include <string>

#include "support/library_builder.hpp"

namespace drvlib::testkit {

// One entry EPSON with a body of 20 bytes.
inline std::string epsonLibrary() {
  LibraryBuilder builder;
  builder
      .entry({.name = "EPSON",
              .bodyOffset = 84,
              .driverLength = 64 + 20,
              .shortText = "Epson FX"})
      .body("0123456789abcdefghij");
  return builder.bytes();
}

}  // namespace drvlib::testkit
