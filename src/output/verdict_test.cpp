#include "output/verdict.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::output {
namespace {

CheckedEntry makeEntry(std::int32_t number, const char* name,
                       std::int32_t bodyOffset, std::uint16_t driverLength) {
  CheckedEntry checked{number, {}};
  std::uint8_t* raw = checked.entry.raw.data();
  std::memcpy(raw, name, std::min<std::size_t>(std::strlen(name), 8));
  const auto offset = static_cast<std::uint32_t>(bodyOffset);
  for (int i = 0; i < 4; ++i) {
    raw[8 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
  }
  raw[16] = static_cast<std::uint8_t>(driverLength & 0xFF);
  raw[17] = static_cast<std::uint8_t>(driverLength >> 8);
  return checked;
}

// Each entry's problems as "N (NAME): text; text [skip] [short]", then the
// pairs of one file as "N=M".
std::vector<std::string> texts(const LibraryVerdict& verdict) {
  std::vector<std::string> out;
  for (const EntryProblems& p : verdict.entries) {
    std::string line = std::to_string(p.entryNumber) + " (" + p.name + "):";
    for (const std::string& text : p.texts) line += " " + text + ";";
    if (!p.nameText.empty()) line += " " + p.nameText + ";";
    if (!p.unpacks) line += " [skip]";
    if (!p.readable) line += " [unreadable]";
    if (p.shortBody) line += " [short]";
    out.push_back(line);
  }
  for (const SameFile& same : verdict.sameFiles) {
    out.push_back(std::to_string(same.later) + "=" +
                  std::to_string(same.earlier));
  }
  return out;
}

LibraryVerdict judged(std::int64_t size, std::int16_t count,
                      const std::vector<CheckedEntry>& entries) {
  LibraryVerdict verdict = judgeLibrary(size, count);
  judgeEntries(size, entries, verdict);
  return verdict;
}

TEST(Verdict, SoundLibraryHasNoProblem) {
  // Two entries (directory to offset 164), bodies at 164 (100 bytes) and at
  // 264 (0 bytes, ending where the file ends; one past it holds no bytes
  // either).
  const std::vector<CheckedEntry> entries = {makeEntry(1, "EPSON", 164, 164),
                                             makeEntry(2, "HP LJ", 264, 64),
                                             makeEntry(3, "EMPTY", 900, 64)};
  EXPECT_TRUE(judged(264, 3, entries).sound());
  EXPECT_TRUE(judged(4, 0, {}).sound());
}

TEST(Verdict, NamesEachProblemWithItsEntry) {
  const std::vector<CheckedEntry> entries = {
      makeEntry(1, "SHORT", 164, 63),
      makeEntry(2, "NEG", -5, 100),
      makeEntry(3, "PAST", 500, 165),  // body 500..601 in a file of 564
      makeEntry(4, "..\\EVIL", 200, 64),
      makeEntry(5, "A/B", 300, 64),
      makeEntry(6, "MAXOFF", 2147483647, 65),
      makeEntry(7, "LENNEG", 100, 0x8000),
      makeEntry(8, "CON", 100, 64),
      makeEntry(9, "nul", 100, 64),
      makeEntry(10, "GONE", 564, 74),  // starts where the file ends
      makeEntry(11, "BOTH", -1, 10)};
  EXPECT_EQ(
      texts(judged(564, 11, entries)),
      (std::vector<std::string>{
          "1 (SHORT): the driver length 63 does not cover its 64-byte "
          "header; [skip] [unreadable]",
          "2 (NEG): the body offset -5 is negative; [skip] [unreadable]",
          "3 (PAST): the body runs past the end of the file: 64 of 101 bytes "
          "are there; [short]",
          "4 (..\\EVIL): the name \"..\\EVIL\" is refused as a file name; "
          "[skip]",
          "5 (A/B): the name \"A/B\" is refused as a file name; [skip]",
          "6 (MAXOFF): the body offset 2147483647 lies past the largest "
          "position; [skip] [unreadable]",
          "7 (LENNEG): the driver length -32768 does not cover its 64-byte "
          "header; [skip] [unreadable]",
          "8 (CON): the name \"CON\" names a device; [skip]",
          "9 (nul): the name \"nul\" names a device; [skip]",
          "10 (GONE): the body runs past the end of the file: 0 of 10 bytes "
          "are there; [short]",
          "11 (BOTH): the driver length 10 does not cover its 64-byte header; "
          "the body offset -1 is negative; [skip] [unreadable]"}));
}

TEST(Verdict, EntriesThatUnpackToOneFile) {
  // Names equal in any case or after cleaning; a third replaces the second;
  // an entry that is skipped is no file of the pair.
  const std::vector<CheckedEntry> entries = {
      makeEntry(1, "A", 164, 64), makeEntry(2, "B", 164, 64),
      makeEntry(3, "a", 164, 64), makeEntry(4, "A\t", 164, 64),
      makeEntry(5, "b", -1, 64)};
  EXPECT_EQ(texts(judged(564, 5, entries)),
            (std::vector<std::string>{"5 (b): the body offset -1 is "
                                      "negative; [skip] [unreadable]",
                                      "3=1", "4=3"}));
}

TEST(Verdict, NotADriverLibrary) {
  EXPECT_EQ(judgeLibrary(3, 0).notALibrary,
            "not a driver library, or cut short: the file of 3 bytes is "
            "shorter than its 4-byte header");
  EXPECT_EQ(judgeLibrary(100, -1).notALibrary,
            "not a driver library: its header gives -1 entries");
  const LibraryVerdict cut = judgeLibrary(1221, 29807);
  EXPECT_EQ(cut.notALibrary,
            "not a driver library, or cut short: its header gives 29807 "
            "entries, a directory of 2384564 bytes, and the file holds 1221 "
            "bytes");
  EXPECT_EQ(cut.firstMissing, 16);
  EXPECT_EQ(cut.lastMissing, 29807);
  EXPECT_FALSE(cut.sound());
}

TEST(Verdict, AForeignFileIsToldInOneLine) {
  auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                     text.size());
  };
  // A library's header and a first entry (offset 164, driver length 100),
  // then what a foreign file holds instead of that entry.
  std::string library("DL\x03\0", 4);
  std::string entry(80, '\0');
  entry.replace(0, 3, "A/B");
  entry[8] = static_cast<char>(164);
  entry[16] = 100;
  const std::string cut = library + entry;
  std::string binary = library + entry;
  binary[1 + 4] = '\x01';  // a control byte in the name
  std::string shortDriver = cut;
  shortDriver[4 + 16] = 63;
  std::string negativeOffset = cut;
  negativeOffset[4 + 11] = '\x80';
  const std::string zip("PK\x03\x04\x14\0\0\0", 8);
  const std::string gzip("\x1f\x8b\x08\0\0\0\0\0", 8);
  const std::string sevenZip("7z\xbc\xaf\x27\x1c\0\x04", 8);
  struct Case {
    std::string_view name;
    std::int64_t size;
    std::string first;
    const char* verdict;  // "" for a library
    bool foreign;
  } const cases[] = {
      // Cut short, its first entry an entry: the precise line.
      {"cut", 164, cut,
       "not a driver library, or cut short: its header gives 3 entries, a "
       "directory of 244 bytes, and the file holds 164 bytes",
       false},
      // Cut inside its first entry: nothing to tell it by.
      {"cut in entry 1", 50, cut.substr(0, 50),
       "not a driver library, or cut short: its header gives 3 entries, a "
       "directory of 244 bytes, and the file holds 50 bytes",
       false},
      {"binary name", 164, binary, "not a driver library", true},
      {"short driver", 164, shortDriver, "not a driver library", true},
      {"negative offset", 164, negativeOffset, "not a driver library", true},
      {"small zip", 8666, zip,
       "not a driver library (it looks like a ZIP archive)", true},
      // A signature of four bytes and more: also when the directory fits.
      {"large zip", 200000, zip,
       "not a driver library (it looks like a ZIP archive)", true},
      // A short one only names a file that is no library otherwise: its
      // first entry none, or its directory too large.
      {"large gzip", 200000, gzip + entry,
       "not a driver library (it looks like a gzip file)", true},
      {"gzip, its first entry one", 200000, gzip.substr(0, 4) + entry, "",
       false},
      {"small gzip", 100, gzip,
       "not a driver library (it looks like a gzip file)", true},
      // Its header gives a negative count.
      {"7z", 100, sevenZip, "not a driver library (it looks like a 7z archive)",
       true},
      {"library", 164 + 80 * 3, cut, "", false},
  };
  for (const Case& c : cases) {
    const std::int16_t count =
        c.first.size() >= 4 ? static_cast<std::int16_t>(
                                  static_cast<std::uint8_t>(c.first[2]) |
                                  (static_cast<std::uint8_t>(c.first[3]) << 8))
                            : std::int16_t{0};
    const LibraryVerdict verdict = judgeLibrary(c.size, count, bytes(c.first));
    EXPECT_EQ(verdict.notALibrary, c.verdict) << c.name;
    EXPECT_EQ(verdict.foreign, c.foreign) << c.name;
    // A foreign file is one line: no entries past the end are told.
    if (c.foreign) {
      EXPECT_EQ(verdict.lastMissing, 0) << c.name;
    }
  }
}

TEST(Verdict, EntriesInsideFile) {
  EXPECT_EQ(entriesInsideFile(0, 5), 0);
  EXPECT_EQ(entriesInsideFile(83, 5), 0);
  EXPECT_EQ(entriesInsideFile(84, 5), 1);
  EXPECT_EQ(entriesInsideFile(243, 5), 2);
  EXPECT_EQ(entriesInsideFile(100000, 5), 5);
  EXPECT_EQ(entriesInsideFile(100000, -3), 0);
}

}  // namespace
}  // namespace drvlib::output
