/*
 * Works on the raw bytes of a library: a header of 4 bytes with the entry count at 2, then
 * directory entries of 80 bytes. plainLibrary draws one through LibraryBuilder and isPlain checks
 * the layout, while driverFileNames and asCreated work out from the same bytes what should come of
 * it. These two clean names by the same rule and must change together. The drawing depends only on
 * the caller's generator, so an equal generator state gives an equal library.
 */
#include "support/round_trip.hpp"

#include <algorithm>
#include <cctype>
#include <regex>

#include "support/library_builder.hpp"

namespace drvlib::testkit {

namespace {

// Little-endian: the bytes 34 12 give 0x1234. The caller makes sure that at + width lies inside
// the bytes.
std::uint32_t le(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Without the unsigned char step a byte such as 0x82 would be sign-extended where char is
    // signed and fill the higher bits.
    value |=
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]))
        << (8 * i);
  }
  return value;
}
// The entries that lie wholly inside the file.
std::size_t entriesInside(const std::string& library) {
  // Also keeps size() - 4 below from wrapping round.
  if (library.size() < 4) return 0;
  const auto count = static_cast<std::int16_t>(le(library, 2, 2));
  if (count < 0) return 0;
  // A count of 3 in a file of 200 bytes gives 196 / 80 = 2.
  return std::min(static_cast<std::size_t>(count), (library.size() - 4) / 80);
}

}  // namespace

bool isPlain(const std::string& bytes) {
  if (bytes.size() < 4) return false;
  const auto count = static_cast<std::int16_t>(le(bytes, 2, 2));
  if (count < 0 || bytes.size() < 4 + 80 * static_cast<std::size_t>(count)) {
    return false;
  }
  std::size_t next = 4 + 80 * static_cast<std::size_t>(count);
  for (std::size_t at = 4; at < 4 + 80 * static_cast<std::size_t>(count);
       at += 80) {
    const auto length = static_cast<std::int16_t>(le(bytes, at + 16, 2));
    // The length counts 64 bytes beyond the body. With one entry the body must start at 84; a
    // length of 100 then means 36 bytes, and the file must end at 120.
    if (le(bytes, at + 8, 4) != next || length < 64) return false;
    next += static_cast<std::size_t>(length - 64);
  }
  return next == bytes.size();
}

std::string plainLibrary(std::mt19937& random) {
  const auto pick = [&](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  // The NUL padding of a stored name is part of it.
  static const std::vector<std::string> kNames = {
      "EPSON",    "epson",   "HP LJ   ",        "A  B",
      "~!@#",     "\t\r\nx", "\x82t",           "r200",
      "ABCDEFGH", " LEAD",   {"Tosh\0\0\0", 7}, "nul"};
  LibraryBuilder builder;
  builder.headerWord0(static_cast<std::uint16_t>(pick(65536)));
  const int entries = pick(6);
  std::int32_t offset = 4 + 80 * entries;
  std::string bodies;
  for (int i = 0; i < entries; ++i) {
    EntryFields fields;
    fields.name =
        kNames[static_cast<std::size_t>(pick(static_cast<int>(kNames.size())))];
    fields.reserved = static_cast<std::uint32_t>(random());
    const int bodySize = pick(120);
    fields.bodyOffset = offset;
    fields.driverLength = static_cast<std::uint16_t>(64 + bodySize);
    for (int j = 0; j < 6; ++j)
      fields.carried.push_back(static_cast<char>(pick(256)));
    for (int j = 0; j < 16; ++j)
      fields.shortText.push_back(static_cast<char>(pick(256)));
    for (int j = 0; j < 40; ++j)
      fields.longText.push_back(static_cast<char>(pick(256)));
    for (int j = 0; j < bodySize; ++j)
      bodies.push_back(static_cast<char>(pick(256)));
    offset += bodySize;
    builder.entry(fields);
  }
  builder.body(bodies);
  std::string bytes = builder.bytes();
  // About one library in three gets 1 to 4 random overwrites. One that hits the count, an offset
  // or a length can break the layout, so isPlain may be false for the result.
  if (pick(3) == 0 && !bytes.empty()) {
    for (int i = 0, n = 1 + pick(4); i < n; ++i) {
      bytes[static_cast<std::size_t>(pick(static_cast<int>(bytes.size())))] =
          static_cast<char>(pick(256));
    }
  }
  return bytes;
}

std::vector<std::string> driverFileNames(const std::string& library) {
  std::vector<std::string> names;
  for (std::size_t at = 4; at < 4 + 80 * entriesInside(library); at += 80) {
    std::string name;
    for (std::size_t i = 0; i < 8; ++i) {
      const char c = library[at + i];
      name.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(std::toupper(c))
                                            : ' ');
    }
    // For a name of blanks only, npos + 1 is 0 and the whole name goes, leaving ".DVR". Leading
    // and inner blanks stay.
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name + ".DVR");
  }
  return names;
}

std::string asCreated(std::string library) {
  if (library.size() >= 2) library[0] = library[1] = '\0';
  for (std::size_t at = 4; at < 4 + 80 * entriesInside(library); at += 80) {
    for (std::size_t i = 0; i < 8; ++i) {
      char& c = library[at + i];
      // Bytes outside printable ASCII, the NUL padding among them, become blanks.
      c = c >= 0x20 && c <= 0x7E ? static_cast<char>(std::toupper(c)) : ' ';
    }
    // The reserved bytes lie between the body offset at 8 and the driver length at 16.
    for (std::size_t i = 12; i < 16; ++i) library[at + i] = '\0';
  }
  return library;
}

std::string withoutOffsets(const std::string& json) {
  // The comma is part of the match, so the members left over still form a valid list.
  static const std::regex kOffsets(
      "\"(bodyOffset|bodyPosition)\":(-?[0-9]+|\"[0-9a-f]{8}\"),");
  return std::regex_replace(json, kOffsets, "");
}

}  // namespace drvlib::testkit
