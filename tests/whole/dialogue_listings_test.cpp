// The three listings as every host's build writes them, their bytes written
// out: the count line, the entry lines of the listing, the
// comma-delimited and the debug listing, on the screen and in files, and
// what each holds when the run ends early.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

using Answers = std::vector<std::string>;

const std::string kBlank8(8, ' ');
const std::string kBlank16(16, ' ');

// Three entries whose texts hold what cleaning turns into blanks (NUL,
// 0x15, tab, CR, LF, 0x7F, bytes above 0x7E), and the quote and comma that
// the comma-delimited listing writes unescaped.
EntryFields epson() {
  return {.name = "EPSON",
          .bodyOffset = 0xF4,
          .reserved = 0x11223344,
          .driverLength = 0x150,
          .carried = std::string("\x07\x00\x0D\x0A\x1A\xFF", 6),
          .shortText = "Epson, \"FX\" 80",
          .longText =
              "Dot matrix\x15"
              "9-pin\xE9"
              "t"};
}

EntryFields laserJet() {
  return {.name = "HP\x15LJ\xFF\t ",
          .bodyOffset = 0x190,
          .driverLength = 0xFFFF,
          .shortText = "\x15Laser,II\x80",
          .longText = std::string(20, ' ') + "\r\n\x7F"};
}

EntryFields quoted() {
  return {.name = "a\"b,c d",
          .bodyOffset = -2,
          .driverLength = 0x40,
          .shortText = std::string(16, '\x15'),
          .longText = "~\x15say \"hi\", ok\x15" + std::string(25, ' ')};
}

LibraryBuilder threeEntries() {
  LibraryBuilder builder;
  builder.headerWord0(0xBEEF).entry(epson()).entry(laserJet()).entry(quoted());
  return builder;
}

const std::string kCountLine = "  3  drivers in the library DRIVERS.LBR\r\n";

const std::string kEntryLines[3] = {
    "  1 r200 EPSON    Epson, \"FX\" 80   Dot matrix . 9-pin t\r\n",
    "  2 r200 HP LJ     Laser,II        \r\n",
    "  3 r200 a\"b,c d  " + kBlank16 + " ~ . say \"hi\", ok .\r\n",
};

const std::string kCommaLines[3] = {
    "\"1\",\"r200\",\"EPSON\",\"Epson, \"FX\" 80\",\"Dot matrix . 9-pin "
    "t\"\r\n",
    "\"2\",\"r200\",\"HP LJ\",\" Laser,II\",\"\"\r\n",
    "\"3\",\"r200\",\"a\"b,c d\",\"\",\"~ . say \"hi\", ok .\"\r\n",
};

// Offset, length as unsigned 16 bits, and offset + length - 64:
//   0xF4, 0x150:  end 0x204.
//   0x190, 0xFFFF (-1):  end 0x190 - 65 = 0x14F.
//   -2, 0x40:  end -2, both in eight digits.
const std::string kDebugLines[3] = {
    "  1 r200 EPSON    F4 150 204 Epson, \"FX\" 80   Dot matrix . 9-pin t\r\n",
    "  2 r200 HP LJ    190 FFFF 14F  Laser,II        \r\n",
    "  3 r200 a\"b,c d  FFFFFFFE 40 FFFFFFFE " + kBlank16 +
        " ~ . say \"hi\", ok .\r\n",
};

const Answers kToFiles{"r200", "drivers", "rep", "n", "n", "y", "y"};

using testkit::rowName;

using EveryHostDialogueListingFiles = EveryHost;

TEST_F(EveryHostDialogueListingFiles, HoldEveryLineByteForByte) {
  const std::string library = threeEntries().bytes();
  writeFileBytes(at("DRIVERS.LBR"), library);

  const RunResult result = run(answerLines(kToFiles));

  EXPECT_EQ(result.output, transcript(kToFiles));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      fileBytes(at("REP.LST")),
      kCountLine + kEntryLines[0] + kEntryLines[1] + kEntryLines[2] + "\r\n");
  EXPECT_EQ(fileBytes(at("REP.DTA")),
            kCommaLines[0] + kCommaLines[1] + kCommaLines[2]);
  EXPECT_EQ(fileBytes(at("REP.DBG")),
            kDebugLines[0] + kDebugLines[1] + kDebugLines[2]);
  EXPECT_EQ(fileBytes(at("DRIVERS.LBR")), library);
  EXPECT_EQ(tree(), (std::vector<std::string>{"DRIVERS.LBR", "REP.DBG",
                                              "REP.DTA", "REP.LST"}));
}

// With no output name every listing goes to the screen, which here is
// standard output: the lines follow the dialogue in the order written.
struct ScreenRow {
  const char* name;
  const char* wantComma;
  const char* wantDebug;
  std::string listing;
  friend void PrintTo(const ScreenRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueListingScreen
    : public EveryHost,
      public ::testing::WithParamInterface<ScreenRow> {};

TEST_P(EveryHostDialogueListingScreen, FollowsTheDialogueInWritingOrder) {
  const ScreenRow& row = GetParam();
  threeEntries().writeTo(at("DRIVERS.LBR"));
  const Answers answers{"r200", "drivers",     "",           "n",
                        "n",    row.wantComma, row.wantDebug};

  const RunResult result = run(answerLines(answers));

  EXPECT_EQ(result.output, transcript(answers) + row.listing);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(tree(), std::vector<std::string>{"DRIVERS.LBR"});
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueListingScreen,
    ::testing::Values(ScreenRow{"ListingAlone", "n", "n",
                                kCountLine + kEntryLines[0] + kEntryLines[1] +
                                    kEntryLines[2] + "\r\n"},
                      ScreenRow{"AllThreeInterleaved", "y", "y",
                                kCountLine + kEntryLines[0] + kCommaLines[0] +
                                    kDebugLines[0] + kEntryLines[1] +
                                    kCommaLines[1] + kDebugLines[1] +
                                    kEntryLines[2] + kCommaLines[2] +
                                    kDebugLines[2] + "\r\n"}),
    rowName<ScreenRow>);

// A count of 0 or below visits no entry, even with a directory present.
struct CountRow {
  const char* name;
  std::uint16_t countWord;
  std::string countLine;
  friend void PrintTo(const CountRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueEntryCount
    : public EveryHost,
      public ::testing::WithParamInterface<CountRow> {};

TEST_P(EveryHostDialogueEntryCount, NoEntryIsVisited) {
  threeEntries().entryCount(GetParam().countWord).writeTo(at("DRIVERS.LBR"));

  const RunResult result = run(answerLines(kToFiles));

  EXPECT_EQ(result.output, transcript(kToFiles));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fileBytes(at("REP.LST")), GetParam().countLine + "\r\n");
  EXPECT_EQ(fileBytes(at("REP.DTA")), "");
  EXPECT_EQ(fileBytes(at("REP.DBG")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueEntryCount,
    ::testing::Values(
        CountRow{"Zero", 0x0000, "  0  drivers in the library DRIVERS.LBR\r\n"},
        CountRow{"MinusOne", 0xFFFF,
                 " -1  drivers in the library DRIVERS.LBR\r\n"},
        CountRow{"Lowest", 0x8000,
                 "%-32768  drivers in the library DRIVERS.LBR\r\n"}),
    rowName<CountRow>);

using EveryHostDialogueShortLibrary = EveryHost;

// A count of 1001 in a file that ends inside entry 2: the rest of entry 2
// and every later entry read as zero bytes, and the entries from 1000 on
// carry a "%" before their number.
TEST_F(EveryHostDialogueShortLibrary, EntriesPastTheEndReadAsZeros) {
  const std::string full = threeEntries().entryCount(1001).bytes();
  // Entry 2 keeps its name, offset, length and the first 6 bytes of its
  // short text (0x15 "Laser").
  writeFileBytes(at("DRIVERS.LBR"), full.substr(0, 4 + 80 + 30));

  const RunResult result = run(answerLines(kToFiles));

  const std::string listingHead =
      "%1001  drivers in the library DRIVERS.LBR\r\n" + kEntryLines[0] +
      "  2 r200 HP LJ     Laser" + std::string(10, ' ') + " \r\n";
  const std::string debugHead = kDebugLines[0] +
                                "  2 r200 HP LJ    190 FFFF 14F  Laser" +
                                std::string(10, ' ') + " \r\n";
  std::string comma =
      kCommaLines[0] + "\"2\",\"r200\",\"HP LJ\",\" Laser\",\"\"\r\n";
  for (int n = 3; n <= 1001; ++n) {
    comma += "\"" + std::to_string(n) + "\",\"r200\",\"\",\"\",\"\"\r\n";
  }

  EXPECT_EQ(result.output, transcript(kToFiles));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(fileBytes(at("REP.DTA")), comma);
  // The lines of entries 3 to 1001 differ in their number field alone; the
  // field is written out where its width changes. Offset 0 and length 0
  // give an end of 0 - 64.
  struct Listing {
    const char* file;
    std::string head;
    std::string lineTail;
    std::string end;
  };
  const Listing listings[] = {
      {"REP.LST", listingHead, " r200 " + kBlank8 + " " + kBlank16 + " \r\n",
       "\r\n"},
      {"REP.DBG", debugHead,
       " r200 " + kBlank8 + " 0 0 FFFFFFC0 " + kBlank16 + " \r\n", ""},
  };
  const std::pair<int, const char*> fieldsWhereTheWidthChanges[] = {
      {3, "  3"},   {9, "  9"},   {10, " 10"},     {99, " 99"},
      {100, "100"}, {999, "999"}, {1000, "%1000"}, {1001, "%1001"},
  };
  for (const Listing& l : listings) {
    SCOPED_TRACE(l.file);
    const std::string bytes = fileBytes(at(l.file)).value_or("");
    ASSERT_EQ(bytes.substr(0, l.head.size()), l.head);
    ASSERT_EQ(bytes.substr(bytes.size() - l.end.size()), l.end);
    // Each line: its number field, then the same bytes.
    std::vector<std::string> fields;
    std::size_t at = l.head.size();
    while (at < bytes.size() - l.end.size()) {
      const std::size_t end = bytes.find(l.lineTail, at);
      ASSERT_NE(end, std::string::npos) << bytes.substr(at, 80);
      fields.push_back(bytes.substr(at, end - at));
      at = end + l.lineTail.size();
    }
    ASSERT_EQ(at, bytes.size() - l.end.size());
    ASSERT_EQ(fields.size(), 999U);
    for (const auto& [n, field] : fieldsWhereTheWidthChanges) {
      EXPECT_EQ(fields[static_cast<std::size_t>(n - 3)], field) << n;
    }
    // And the numbers in between follow in order.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::size_t digits = fields[i].find_first_not_of(" %");
      EXPECT_EQ(fields[i].substr(digits), std::to_string(i + 3));
    }
  }
}

// Entry 2 replaced by one with a body offset or driver length at the edge
// of its range, neither driver nor code-tail files asked for.
struct OverflowRow {
  const char* name;
  std::int32_t bodyOffset;
  std::uint16_t driverLength;
  bool overflow;
  std::string listing;
  std::string comma;
  std::string debug;
  friend void PrintTo(const OverflowRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueListingOverflow
    : public EveryHost,
      public ::testing::WithParamInterface<OverflowRow> {};

TEST_P(EveryHostDialogueListingOverflow, StopsTheRunAtItsStep) {
  const OverflowRow& row = GetParam();
  LibraryBuilder()
      .entry(epson())
      .entry({.name = "BAD",
              .bodyOffset = row.bodyOffset,
              .driverLength = row.driverLength})
      .entry(quoted())
      .writeTo(at("DRIVERS.LBR"));

  const RunResult result = run(answerLines(kToFiles));

  EXPECT_EQ(
      maskLocations(result.output),
      transcript(kToFiles) + (row.overflow ? reportLine("Overflow") : ""));
  EXPECT_EQ(result.exitStatus, row.overflow ? 1 : 0);
  EXPECT_EQ(fileBytes(at("REP.LST")), row.listing);
  EXPECT_EQ(fileBytes(at("REP.DTA")), row.comma);
  EXPECT_EQ(fileBytes(at("REP.DBG")), row.debug);
}

const std::string kBadEntryLine = "  2 r200 BAD      " + kBlank16 + " \r\n";
const std::string kBadCommaLine = "\"2\",\"r200\",\"BAD\",\"\",\"\"\r\n";

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueListingOverflow,
    ::testing::Values(
        // The body position is formed right after the entry is read:
        // nothing of entry 2 is written.
        OverflowRow{"BodyOffsetAtTheTop", 0x7FFFFFFF, 0x150, true,
                    kCountLine + kEntryLines[0], kCommaLines[0],
                    kDebugLines[0]},
        // The body length is formed for the debug line only, after the
        // entry line and the comma line.
        OverflowRow{"DriverLength8000", 0, 0x8000, true,
                    kCountLine + kEntryLines[0] + kBadEntryLine,
                    kCommaLines[0] + kBadCommaLine, kDebugLines[0]},
        OverflowRow{"DriverLength803F", 0, 0x803F, true,
                    kCountLine + kEntryLines[0] + kBadEntryLine,
                    kCommaLines[0] + kBadCommaLine, kDebugLines[0]},
        // -32704 - 64 is -32768, still in range.
        OverflowRow{"DriverLength8040", 0, 0x8040, false,
                    kCountLine + kEntryLines[0] + kBadEntryLine +
                        kEntryLines[2] + "\r\n",
                    kCommaLines[0] + kBadCommaLine + kCommaLines[2],
                    kDebugLines[0] + "  2 r200 BAD      0 8040 FFFF8000 " +
                        kBlank16 + " \r\n" + kDebugLines[2]}),
    rowName<OverflowRow>);

using EveryHostDialogueSubstituteByte = EveryHost;

// The byte 0x1A never reaches the screen, which is a character device; a
// listing file keeps it. The dialogue's echo of the answer is no listing.
TEST_F(EveryHostDialogueSubstituteByte, IsDroppedOnlyOnTheScreen) {
  LibraryBuilder().entryCount(1).writeTo(at("ONE.LBR"));
  const std::string typed =
      "r2\x1A"
      "00";
  const std::string countLine = "  1  drivers in the library ONE.LBR\r\n";
  const auto entryLine = [](std::string_view target) {
    return "  1 " + std::string(target) + " " + kBlank8 + " " + kBlank16 +
           " \r\n";
  };
  const auto commaLine = [](std::string_view target) {
    return "\"1\",\"" + std::string(target) + "\",\"\",\"\",\"\"\r\n";
  };
  const Answers toScreen{typed, "one", "", "n", "n", "y", "n"};
  const Answers toFiles{typed, "one", "rep", "n", "n", "y", "n"};

  const RunResult screen = run(answerLines(toScreen));
  const RunResult files = run(answerLines(toFiles));

  EXPECT_EQ(screen.output, transcript(toScreen) + countLine +
                               entryLine("r200") + commaLine("r200") + "\r\n");
  EXPECT_EQ(files.output, transcript(toFiles));
  EXPECT_EQ(fileBytes(at("REP.LST")), countLine + entryLine(typed) + "\r\n");
  EXPECT_EQ(fileBytes(at("REP.DTA")), commaLine(typed));
}

}  // namespace
}  // namespace drvlib::testkit
