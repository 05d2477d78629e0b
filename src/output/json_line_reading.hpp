// Reading back a line that -j wrote: the library's header word and, in
// order, each entry's 80 bytes as its "raw" fields give them. Any JSON
// that holds those fields is read, whatever else it holds, in any order
// of the keys; every field must have exactly its width.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"

namespace drvlib::output {

struct JsonDirectory {
  // The header's first two bytes; nothing in a line without them (one
  // written before they were given).
  std::optional<std::array<std::uint8_t, 2>> headerWord0;
  std::vector<library::DirectoryEntry> entries;
  // The entries' "number" fields, for the reports (0 where there is none).
  std::vector<std::int64_t> numbers;
};

struct JsonDirectoryRead {
  JsonDirectory directory;
  std::string problem;  // empty when the line was read
};

JsonDirectoryRead readJsonDirectory(std::string_view line);

}  // namespace drvlib::output
