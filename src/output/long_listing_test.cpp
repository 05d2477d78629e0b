/*
 * Checks the long listing and the names listing as exact strings, so a change of one blank, column
 * width or line end fails a test. A helper packs readable values into the raw bytes of a directory
 * entry, and the tests pass such entries straight to the two listing functions. No library file is
 * opened, so offsets and lengths need not agree with any real body.
 */
#include "output/long_listing.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace drvlib::output {
namespace {

// An entry's 80 bytes: name (0..7), body offset (8..11) and driver length
// (16..17) little-endian, short text (24..39) and long text (40..79).
CheckedEntry entry(std::int32_t number, const char* name,
                   std::uint32_t bodyOffset, std::uint16_t driverLength,
                   const char* shortText, const char* longText) {
  // The copies below add neither terminator nor padding, so the bytes they don't reach keep what
  // this initialisation gave them.
  CheckedEntry checked{number, {}};
  std::uint8_t* raw = checked.entry.raw.data();
  // Nothing checks the lengths: callers must keep to 8 bytes of name, 16 of short text and 40 of
  // long text, or a copy runs into what follows.
  std::memcpy(raw, name, std::strlen(name));
  std::memcpy(raw + 24, shortText, std::strlen(shortText));
  std::memcpy(raw + 40, longText, std::strlen(longText));
  // Offset 4238 (0x108E) is stored as 8E 10 00 00, whatever the byte order of the host.
  for (int i = 0; i < 4; ++i) {
    raw[8 + i] = static_cast<std::uint8_t>(bodyOffset >> (8 * i));
  }
  raw[16] = static_cast<std::uint8_t>(driverLength & 0xFF);
  raw[17] = static_cast<std::uint8_t>(driverLength >> 8);
  return checked;
}

// Body is the driver length less 64: 74 and 1064 give 10 and 1000, hence the total of 1010. Lines
// whose last cells are empty end without trailing blanks.
TEST(LongListing, ColumnsAsWideAsTheirWidestCellAndATotalLine) {
  struct Case {
    const char* name;
    std::vector<CheckedEntry> entries;
    // Kept apart from the size of `entries`, since a choice lists fewer than the library holds, as
    // in "1 of 3 entries".
    std::int16_t entryCount;
    bool chosen;
    std::string listing;
  };
  const Case cases[] = {
      {"TwoEntries",
       {entry(1, "EPSON   ", 164, 74, "FX-80", "Dot matrix"),
        entry(12, "HPLJ", 4238, 1064, "Laser   ", "")},
       2,
       false,
       "Entry  Name   Driver  Body  Offset  Short text  Long text\n"
       "    1  EPSON      74    10     164  FX-80       Dot matrix\n"
       "   12  HPLJ     1064  1000    4238  Laser\n"
       "2 entries, 1010 bytes of bodies\n"},
      // A driver length under 64 shows its negative body and adds nothing.
      {"OneOfThreeChosen",
       {entry(3, "TINY", 0, 10, "", "")},
       3,
       true,
       "Entry  Name  Driver  Body  Offset  Short text  Long text\n"
       "    3  TINY      10   -54       0\n"
       "1 of 3 entries, 0 bytes of bodies\n"},
      {"OneEntryOneByte",
       {entry(1, "A", 84, 65, "", "")},
       1,
       false,
       "Entry  Name  Driver  Body  Offset  Short text  Long text\n"
       "    1  A         65     1      84\n"
       "1 entry, 1 byte of bodies\n"},
      {"NoEntries",
       {},
       0,
       false,
       "Entry  Name  Driver  Body  Offset  Short text  Long text\n"
       "0 entries, 0 bytes of bodies\n"},
      // Code page 437 decoded: "\x82" is e acute, two bytes of UTF-8 and
      // one column.
      {"TextInCodePage437",
       {entry(1, "CAFE", 64, 64, "caf\x82", "x"),
        entry(2, "B", 64, 64, "abcde", "y")},
       2,
       false,
       "Entry  Name  Driver  Body  Offset  Short text  Long text\n"
       "    1  CAFE      64     0      64  caf\xC3\xA9        x\n"
       "    2  B         64     0      64  abcde       y\n"
       "2 entries, 0 bytes of bodies\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(longListing(c.entries, c.entryCount, c.chosen, "\n"), c.listing)
        << c.name;
  }
}

// The line end is an argument, so "\r\n" can be tested on any host.
TEST(LongListing, LinesEndAsTheHostEndsThem) {
  const std::vector<CheckedEntry> entries = {entry(1, "A", 84, 65, "", "")};
  EXPECT_EQ(longListing(entries, 1, false, "\r\n"),
            "Entry  Name  Driver  Body  Offset  Short text  Long text\r\n"
            "    1  A         65     1      84\r\n"
            "1 entry, 1 byte of bodies\r\n");
}

// A blank inside a name stays, and an empty name still gets its own line.
TEST(NamesListing, CleanedNamesWithoutTrailingBlanks) {
  const std::vector<CheckedEntry> entries = {
      entry(1, "EPSON   ", 0, 64, "", ""), entry(2, "HP LJ", 0, 64, "", ""),
      entry(3, "", 0, 64, "", "")};
  EXPECT_EQ(namesListing(entries, "\n"), "EPSON\nHP LJ\n\n");
}

}  // namespace
}  // namespace drvlib::output
