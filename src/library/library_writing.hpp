// The rules of writing a library from driver files, as pure functions: the
// entry name a driver file's name gives, what a driver file must hold to
// become an entry, and the plain layout:
//
//   offset 0              the 4-byte header: headerWord0, entryCount
//   offset 4              the directory, 80 bytes per entry
//   offset 4 + 80 * count the bodies, in entry order, back to back
//
// Each entry's bytes 16..79 are its driver file's first 64 bytes and its
// body the rest of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"

namespace drvlib::library {

// The header's first word of a library written from driver files alone.
inline constexpr std::uint16_t kWrittenHeaderWord0 = 0;

// The most entries a directory can count: entryCount is signed 16-bit.
inline constexpr std::size_t kMostEntries = 32767;

// The longest driver: driverLength is signed 16-bit.
inline constexpr std::int64_t kLongestDriver = 32767;

using EntryName = std::array<std::uint8_t, 8>;

// The entry name of a driver file, from its base name (no directory): the
// name without a ".DVR" ending in any case, upper-cased and blank-padded to
// 8 bytes (a file named ".DVR" gives 8 blanks, as -x names the file of
// such an entry); or the problem that refuses it: longer than 8 characters, a
// byte the listings would not show as it stands, a character the name rules
// refuse (the dot and the separators too), a device's name.
struct EntryNameOf {
  EntryName name{};
  std::string problem;  // empty when the name is taken
};
EntryNameOf entryNameOfFile(std::string_view baseName);

// The problem with a driver file of `fileSize` bytes whose first bytes are
// `start` (its first 64 when it has them) as an entry, or nothing: shorter
// than its 64-byte header, longer than a driver can be, or a driverLength
// that is not its length.
std::optional<std::string> driverFileProblem(
    std::int64_t fileSize, std::span<const std::uint8_t> start);

// The body offsets of the plain layout for drivers of `driverLengths`
// bytes, in entry order; or the problem: more entries than a directory
// counts, or an offset past the signed 32-bit range.
struct PlainLayout {
  std::vector<std::int32_t> bodyOffsets;
  std::int64_t size = 0;  // the whole library's
  std::string problem;    // empty when the layout holds
};
PlainLayout plainLayout(std::span<const std::int64_t> driverLengths);

// The 4 header bytes.
LibraryHeader makeHeader(std::array<std::uint8_t, 2> headerWord0,
                         std::size_t entryCount);

// An entry of `name`, `entryReserved` (its bytes 12..15), at `bodyOffset`,
// with the driver's 64-byte header.
DirectoryEntry makeEntry(
    std::span<const std::uint8_t, 8> name,
    std::span<const std::uint8_t, 4> entryReserved, std::int32_t bodyOffset,
    std::span<const std::uint8_t, kDriverHeaderSize> driverHeader);

}  // namespace drvlib::library
