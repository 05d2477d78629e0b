// The layout of a Lotus Driver Library and the reads of its directory.
//
//   offset 0   2 bytes  headerWord0 (never read)
//   offset 2   2 bytes  entryCount, signed 16-bit
//   offset 4   entryCount directory entries of 80 bytes, back to back
//
// A directory entry:
//   0   8 bytes  driverName
//   8   4 bytes  bodyOffset, signed 32-bit, from the start of the file
//   12  4 bytes  entryReserved (never read)
//   16  2 bytes  driverLength, signed 16-bit: 64 header bytes plus the body
//   18  4 bytes  carriedLong
//   22  2 bytes  carriedWord
//   24 16 bytes  shortText
//   40 40 bytes  longText
// Bytes 16..79 are the driver's own 64-byte header.
// All numbers are little-endian. The library is only ever read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "files/opener.hpp"

namespace drvlib::library {

inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kEntrySize = 80;
inline constexpr std::size_t kDriverHeaderSize = 64;
inline constexpr std::size_t kDriverHeaderOffset = 16;

inline std::int16_t readLe16(const std::uint8_t* bytes) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

inline std::int32_t readLe32(const std::uint8_t* bytes) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) |
      (static_cast<std::uint32_t>(bytes[1]) << 8) |
      (static_cast<std::uint32_t>(bytes[2]) << 16) |
      (static_cast<std::uint32_t>(bytes[3]) << 24));
}

struct LibraryHeader {
  std::array<std::uint8_t, kHeaderSize> raw{};
  std::int16_t entryCount() const { return readLe16(raw.data() + 2); }
};

// Bytes 16..79 of an entry, copied as they stand.
using DriverHeader = std::array<std::uint8_t, kDriverHeaderSize>;

struct DirectoryEntry {
  std::array<std::uint8_t, kEntrySize> raw{};

  std::span<const std::uint8_t> driverName() const {
    return std::span(raw).subspan(0, 8);
  }
  std::int32_t bodyOffset() const { return readLe32(raw.data() + 8); }
  std::int16_t driverLength() const { return readLe16(raw.data() + 16); }
  std::span<const std::uint8_t> shortText() const {
    return std::span(raw).subspan(24, 16);
  }
  std::span<const std::uint8_t> longText() const {
    return std::span(raw).subspan(40, 40);
  }
  std::span<const std::uint8_t, kDriverHeaderSize> driverHeader() const {
    return std::span(raw).subspan<kDriverHeaderOffset, kDriverHeaderSize>();
  }
};

// The entry being visited with the positions formed from it (1-based: byte
// offset k of the file is position k + 1).
struct EntryVisit {
  DirectoryEntry entry;
  std::int32_t entryPosition = 0;
  std::int32_t bodyPosition = 0;
};

// (entryNumber - 1) * 80 + 5; exact for every entry number up to 32767.
inline std::int32_t entryPosition(std::int32_t entryNumber) {
  return (entryNumber - 1) * static_cast<std::int32_t>(kEntrySize) + 5;
}

// bodyOffset + 1 as a checked signed 32-bit sum: "Overflow" for the largest
// offset.
std::int32_t bodyPosition(std::int32_t bodyOffset);

// driverLength less the 64 header bytes, as a checked signed 16-bit
// difference: "Overflow" for raw lengths 0x8000..0x803F.
std::int16_t bodyLength(std::int16_t driverLength, Step step);

// Opens the library for binary access; a missing library in an existing
// directory is created empty and walks as 0 entries. No output may reach it
// while it is open (it is guarded), and its directory is read in blocks.
inline files::OpenFile openLibrary(files::FileSystem& fileSystem,
                                   std::string_view libraryName) {
  return files::openByName(fileSystem, libraryName, files::Access::kBinary,
                           Step::kOpenLibrary, files::Role::kLibrary);
}

// One read of the 4 header bytes at position 1; missing bytes read as zero.
LibraryHeader readHeader(files::OpenFile& library);

// One read of the 80 bytes of entry `entryNumber`, at its position.
void readEntryRecord(files::OpenFile& library, std::int32_t entryNumber,
                     EntryVisit& visit);

// The same, then its body position.
void readEntry(files::OpenFile& library, std::int32_t entryNumber,
               EntryVisit& visit);

}  // namespace drvlib::library
