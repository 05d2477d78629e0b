/*
 * Feeds hand-packed directory entries and bare file sizes to the structure check and compares the
 * exact problem texts, their order and their entry numbers; no library file is read. The expected
 * numbers rest on a 4-byte header followed by 80-byte entries, so a directory of n entries ends at
 * 4 + 80 * n. A change to that layout or to the wording of a problem has to be made here as well.
 */
#include "output/library_check.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace drvlib::output {
namespace {

CheckedEntry makeEntry(std::int32_t number, const char* name,
                       std::int32_t bodyOffset, std::uint16_t driverLength) {
  CheckedEntry checked{number, {}};
  std::uint8_t* raw = checked.entry.raw.data();
  std::memcpy(raw, name, std::min<std::size_t>(std::strlen(name), 8));
  // Unsigned, so that a negative offset shifts out as its two's complement, low byte first: -5
  // becomes FB FF FF FF.
  const auto offset = static_cast<std::uint32_t>(bodyOffset);
  for (int i = 0; i < 4; ++i) {
    raw[8 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
  }
  raw[16] = static_cast<std::uint8_t>(driverLength & 0xFF);
  raw[17] = static_cast<std::uint8_t>(driverLength >> 8);
  return checked;
}

// Joins number and text so that one comparison covers both, along with the order and count of the
// problems.
std::vector<std::string> texts(const std::vector<StructureProblem>& problems) {
  std::vector<std::string> out;
  for (const StructureProblem& p : problems) {
    out.push_back(std::to_string(p.entryNumber) + ": " + p.text);
  }
  return out;
}

TEST(LibraryCheck, SoundLibraryHasNoProblem) {
  // Two entries (directory to offset 164), bodies at 164 (100 bytes) and at
  // 264 (0 bytes, ending where the file ends).
  const std::vector<CheckedEntry> entries = {makeEntry(1, "EPSON", 164, 164),
                                             makeEntry(2, "HP LJ", 264, 64)};
  // The second body starts and ends at 264, so an end equal to the file size has to pass.
  EXPECT_TRUE(checkStructure(264, 2, entries).empty());
  EXPECT_TRUE(checkStructure(4, 0, {}).empty());
}

TEST(LibraryCheck, NamesEachProblemWithItsEntry) {
  // Seven entries fill the 564 bytes exactly (4 + 7 * 80), so no problem of the library as a whole
  // is mixed in. Each entry breaks a single rule: 4 and 5 have empty bodies inside the file, which
  // leaves only their names to refuse.
  const std::vector<CheckedEntry> entries = {
      makeEntry(1, "SHORT", 164, 63),
      makeEntry(2, "NEG", -5, 100),
      makeEntry(3, "PAST", 500, 165),  // body 500..601 in a file of 564
      makeEntry(4, "..\\EVIL", 200, 64),
      makeEntry(5, "A/B", 300, 64),
      makeEntry(6, "MAXOFF", 2147483647, 65),
      makeEntry(7, "LENNEG", 100, 0x8000)};
  EXPECT_EQ(
      texts(checkStructure(564, 7, entries)),
      (std::vector<std::string>{
          "1: the driver length 63 does not cover its 64-byte header",
          "2: the body offset -5 is negative",
          "3: the body of 101 bytes at offset 500 runs past the end of the "
          "file (564 bytes)",
          "4: the name \"..\\EVIL\" is refused as a file name",
          "5: the name \"A/B\" is refused as a file name",
          "6: the body of 1 byte at offset 2147483647 runs past the end of "
          "the file (564 bytes)",
          "7: the driver length -32768 does not cover its 64-byte header"}));
}

TEST(LibraryCheck, CutOffHeaderAndDirectory) {
  EXPECT_EQ(texts(checkStructure(3, 0, {})),
            std::vector<std::string>{
                "0: the file of 3 bytes is shorter than its 4-byte header"});
  EXPECT_EQ(texts(checkStructure(100, -1, {})),
            std::vector<std::string>{"0: the entry count -1 is negative"});
  // Two whole entries would fit in 200 bytes, yet the short directory is expected once, under
  // number 0.
  EXPECT_EQ(texts(checkStructure(200, 5, {})),
            std::vector<std::string>{"0: the directory of 5 entries needs "
                                     "404 bytes, the file holds 200 bytes"});
}

TEST(LibraryCheck, EntriesInsideFile) {
  EXPECT_EQ(entriesInsideFile(0, 5), 0);
  // One byte short of the first entry's end at 84; likewise 243 is one short of the third's at
  // 244.
  EXPECT_EQ(entriesInsideFile(83, 5), 0);
  EXPECT_EQ(entriesInsideFile(84, 5), 1);
  EXPECT_EQ(entriesInsideFile(243, 5), 2);
  EXPECT_EQ(entriesInsideFile(100000, 5), 5);
  EXPECT_EQ(entriesInsideFile(100000, -3), 0);
}

}  // namespace
}  // namespace drvlib::output
