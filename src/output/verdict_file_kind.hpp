// What the first bytes of a file say it is, when they are those of a common
// kind of file that is no driver library: a pure function of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace drvlib::output {

// How many of a file's first bytes the rule looks at.
inline constexpr std::size_t kKindSampleSize = 512;

struct FileKind {
  std::string_view name;  // "a ZIP archive", "plain text", ...
  // True when the bytes alone rule out a driver library, even one whose
  // directory fits in the file: a signature of four bytes or more, or text
  // through the header and the whole first entry, whose body offset would
  // then lie past 151 MB. A shorter signature ("MZ", gzip's three bytes)
  // only names a file that its directory or first entry tells is no
  // library.
  bool certain = false;
};

// The kind that `firstBytes` (the file's first bytes, at most
// kKindSampleSize of them, fewer for a shorter file) are the start of, or
// nothing.
std::optional<FileKind> fileKindOf(std::span<const std::uint8_t> firstBytes);

}  // namespace drvlib::output
