/*
 * Checks the writing rules with fixed inputs and expected results, without touching a file. Names
 * and lengths are tried on both sides of their limits, and refusals are compared by their text, so
 * rewording a problem in the code means changing it here. The layout and byte tests use values
 * that make a wrong order or a shifted copy show up.
 */
#include "library/library_writing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drvlib::library {
namespace {

// Keeps the trailing blanks, so the comparisons cover the padding too.
std::string nameText(const EntryName& name) {
  return {name.begin(), name.end()};
}

TEST(LibraryWriting, EntryNameFromTheFileName) {
  // A refused row gives a part of the expected problem, which may leave out the rest of the
  // sentence.
  struct Case {
    std::string_view file;
    std::string_view name;  // empty: refused
    std::string_view problem = {};
  };
  // The refused rows depend on the order of the checks: "EPSON.DVR.DVR" loses one ending and fails
  // on its 9 characters, while "EP.SON.DVR" leaves 6 characters and fails on the dot.
  const Case cases[] = {
      {"EPSON.DVR", "EPSON   "},
      {"epson.dvr", "EPSON   "},
      {"Hp.Dvr", "HP      "},
      {"ABCDEFGH.DVR", "ABCDEFGH"},
      {"A B.DVR", "A B     "},
      {"r200", "R200    "},      // no .DVR: the whole name
      {"~!@#.DVR", "~!@#    "},  // what the rules let through
      {"ABCDEFGHI.DVR", "", "of 9 characters; at most 8"},
      {"EPSON.DVR.DVR", "", "of 9 characters"},
      {"EP.SON.DVR", "", "the name rules refuse"},
      {"EPSON.COD", "", "of 9 characters"},
      {"A+B.DVR", "", "the name rules refuse"},
      {"A\\B.DVR", "", "the name rules refuse"},
      {"A\tB.DVR", "", "the name rules refuse"},
      {"\x82t.DVR", "", "the name rules refuse"},
      {"nul.dvr", "", "names a device"},
      {"CON", "", "names a device"},
      {".DVR", "        "},  // the file -x writes for a blank name
      {"   .dvr", "        "},
  };
  for (const Case& c : cases) {
    const EntryNameOf got = entryNameOfFile(c.file);
    // A blank entry name is written as eight spaces, not as an empty text, so the ".DVR" row is
    // checked as accepted.
    if (c.name.empty()) {
      EXPECT_NE(got.problem.find(c.problem), std::string::npos)
          << c.file << ": " << got.problem;
    } else {
      EXPECT_EQ(got.problem, "") << c.file;
      EXPECT_EQ(nameText(got.name), c.name) << c.file;
    }
  }
}

TEST(LibraryWriting, DriverFileMustHoldItsOwnLength) {
  std::vector<std::uint8_t> start(64, 0);
  // Stores the length low byte first in the shared `start` and gives a view of it, so each call
  // changes what earlier views show.
  const auto withLength = [&](std::uint16_t raw) {
    start[0] = static_cast<std::uint8_t>(raw);
    start[1] = static_cast<std::uint8_t>(raw >> 8);
    return std::span<const std::uint8_t>(start);
  };
  EXPECT_EQ(driverFileProblem(64, withLength(64)), std::nullopt);
  EXPECT_EQ(driverFileProblem(32767, withLength(32767)), std::nullopt);
  EXPECT_EQ(driverFileProblem(100, withLength(90)),
            "is 100 bytes, but its driverLength says 90");
  // 0x8000 reads as -32768, which would not match either; the expected text shows that the size
  // limit is tested before the stored length.
  EXPECT_EQ(driverFileProblem(32768, withLength(0x8000)),
            "is 32768 bytes, longer than the 32767 a driver can be");
  EXPECT_EQ(driverFileProblem(63, withLength(63).first(63)),
            "is 63 bytes, shorter than a driver's 64-byte header");
  EXPECT_EQ(driverFileProblem(0, {}),
            "is 0 bytes, shorter than a driver's 64-byte header");
}

TEST(LibraryWriting, PlainLayoutPutsBodiesBackToBackAfterTheDirectory) {
  const std::vector<std::int64_t> lengths = {74, 64, 100};
  const PlainLayout layout = plainLayout(lengths);
  EXPECT_EQ(layout.problem, "");
  // The directory ends at 4 + 3 * 80 = 244. The first body has 74 - 64 = 10 bytes, so the second
  // starts at 254; that one is empty, so the third starts there too.
  EXPECT_EQ(layout.bodyOffsets, (std::vector<std::int32_t>{244, 254, 254}));
  EXPECT_EQ(layout.size, 254 + 36);

  const PlainLayout none = plainLayout({});
  EXPECT_TRUE(none.bodyOffsets.empty());
  // With no entries the library is its 4-byte header alone.
  EXPECT_EQ(none.size, 4);

  const std::vector<std::int64_t> most(32767, 64);
  EXPECT_EQ(plainLayout(most).problem, "");
  const std::vector<std::int64_t> tooMany(32768, 64);
  EXPECT_EQ(plainLayout(tooMany).problem,
            "32768 entries; a library holds at most 32767");

  // Only lengths no driver file can have reach past the signed range.
  const std::vector<std::int64_t> huge = {std::int64_t{1} << 31, 64};
  // The first body starts at 164 and is accepted. Its 2147483584 bytes put the second at
  // 2147483748, past 2147483647, so the second driver is needed to meet the limit.
  EXPECT_NE(plainLayout(huge).problem.find("past the signed 32-bit range"),
            std::string::npos);
}

TEST(LibraryWriting, HeaderAndEntryBytes) {
  const LibraryHeader header = makeHeader({0x34, 0x12}, 32767);
  EXPECT_EQ(header.raw, (std::array<std::uint8_t, 4>{0x34, 0x12, 0xFF, 0x7F}));
  EXPECT_EQ(header.entryCount(), 32767);

  const EntryName name = entryNameOfFile("EPSON.DVR").name;
  const std::array<std::uint8_t, 4> reserved = {1, 2, 3, 4};
  std::array<std::uint8_t, kDriverHeaderSize> driver{};
  for (std::size_t i = 0; i < driver.size(); ++i) {
    // Bytes 0x80..0xBF are all different, so a copy that is shifted or cut short cannot compare
    // equal.
    driver[i] = static_cast<std::uint8_t>(0x80 + i);
  }
  // The offset has four different bytes, so storing them in a wrong order would change the value
  // read back.
  const DirectoryEntry entry = makeEntry(name, reserved, 0x01020304, driver);
  EXPECT_EQ(std::string(entry.raw.begin(), entry.raw.begin() + 8), "EPSON   ");
  EXPECT_EQ(entry.bodyOffset(), 0x01020304);
  EXPECT_EQ(entry.raw[12], 1);
  EXPECT_EQ(entry.raw[15], 4);
  EXPECT_TRUE(
      std::equal(driver.begin(), driver.end(), entry.driverHeader().begin()));
}

}  // namespace
}  // namespace drvlib::library
