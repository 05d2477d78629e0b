// Builds the bytes of a driver library for tests. Every field is given as
// the raw bytes or the raw number that the file holds, so that a test can
// put any value, sensible or not, at any place.
//
// Layout (little-endian):
//   0  2  header word 0 (never read by drvlib)
//   2  2  entry count (signed 16-bit)
//   4  80 bytes per directory entry:
//        0  8  driver name      8 4 body offset (signed 32-bit)
//       12  4  reserved        16 2 driver length (signed 16-bit)
//       18  6  carried bytes   24 16 short text    40 40 long text
//   then the bodies, appended in the order given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::testkit {

struct EntryFields {
  std::string name{};  // at most 8 bytes; padded with NUL bytes
  std::int32_t bodyOffset = 0;
  std::uint32_t reserved = 0;
  std::uint16_t driverLength = 64;  // the raw word: 0x8000 and up are negative
  std::string carried{};            // entry bytes 18..23, at most 6; NUL-padded
  std::string shortText{};          // at most 16 bytes; NUL-padded
  std::string longText{};           // at most 40 bytes; NUL-padded
};

class LibraryBuilder {
 public:
  static constexpr std::size_t kHeaderSize = 4;
  static constexpr std::size_t kEntrySize = 80;

  LibraryBuilder& headerWord0(std::uint16_t value);
  // The raw count word; without it the count is the number of entries.
  LibraryBuilder& entryCount(std::uint16_t raw);
  LibraryBuilder& entry(EntryFields fields);
  // Raw bytes appended after the directory, in the order given.
  LibraryBuilder& body(std::string_view bytes);

  // The offset just past the directory of the entries given so far.
  std::size_t directoryEnd() const;
  std::string bytes() const;
  void writeTo(const std::filesystem::path& path) const;

 private:
  std::uint16_t headerWord0_ = 0;
  std::optional<std::uint16_t> entryCount_;
  std::vector<EntryFields> entries_;
  std::string bodies_;
};

// Two entries: EPSON with a 10-byte body, hplj (lower case) with none.
LibraryBuilder epsonAndHplj();

// Two entries, EPSON (a 10-byte body) and HPLJ (none), as bytes.
std::string twoDrivers();

// `count` entries N0, N1, ... whose bodies of `size` bytes are all `fill`:
// a file of another library with the same name differs in every byte.
std::string manyDrivers(int count, int size, char fill);

}  // namespace drvlib::testkit
