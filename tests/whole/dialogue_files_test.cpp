// The files of a whole dialogue run on every host, through redirected
// standard input and output: the failure reports with the exit status and
// the files left by each failing step, the opening order of the files, and
// the library, found whatever the case of its name on disk and never
// modified.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/one_entry_library.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

using Answers = std::vector<std::string>;

using testkit::rowName;

// --- Failures once the answers are in -------------------------------------

struct OpenFailureRow {
  const char* name;
  void (*setup)(const fs::path& dir);
  Answers answers;
  std::string afterTranscript;  // the rest of standard output, masked
  std::vector<std::string> tree;
  std::vector<std::string> emptyFiles;
  friend void PrintTo(const OpenFailureRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueOpenFailure
    : public EveryHost,
      public ::testing::WithParamInterface<OpenFailureRow> {};

TEST_P(EveryHostDialogueOpenFailure, ReportEndsTheRunAtTheFailingStep) {
  const OpenFailureRow& row = GetParam();
  if (row.setup != nullptr) row.setup(dir());

  const RunResult result = run(answerLines(row.answers));

  EXPECT_EQ(maskLocations(result.output),
            transcript(row.answers) + row.afterTranscript);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "");
  EXPECT_EQ(tree(), row.tree);
  for (const std::string& name : row.emptyFiles) {
    EXPECT_EQ(fileBytes(at(name)), "") << name;
  }
}

void makeLibraryDirectory(const fs::path& dir) {
  fs::create_directory(dir / "libdir.lbr");
}
void makeCommaListingDirectory(const fs::path& dir) {
  fs::create_directory(dir / "REP.dta");
}
void makeOneEntryLibrary(const fs::path& dir) {
  writeOneEntryLibrary(dir / "ONE.LBR");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueOpenFailure,
    ::testing::Values(
        // The form the question shows is not the screen: CON:.lst is a bad
        // name. The library is opened (and created) before the listing.
        OpenFailureRow{"OutputAnswerConColon",
                       nullptr,
                       {"", "", "con:", "", "", "", ""},
                       reportLine("Bad file name"),
                       {"TTTT.LBR"},
                       {"TTTT.LBR"}},
        OpenFailureRow{"OutputAnswerWithDot",
                       nullptr,
                       {"", "", "report.txt", "", "", "", ""},
                       reportLine("Bad file name"),
                       {"TTTT.LBR"},
                       {"TTTT.LBR"}},
        OpenFailureRow{"ListingDirectoryMissing",
                       nullptr,
                       {"", "", "nodir\\rep", "", "", "", ""},
                       reportLine("Path not found"),
                       {"TTTT.LBR"},
                       {"TTTT.LBR"}},
        // The listing is created before the comma-delimited listing is
        // opened, and stays empty.
        OpenFailureRow{"CommaListingIsADirectory",
                       makeCommaListingDirectory,
                       {"", "", "rep", "", "", "y", ""},
                       reportLine("Path/File access error"),
                       {"REP.LST", "REP.dta/", "TTTT.LBR"},
                       {"REP.LST", "TTTT.LBR"}},
        OpenFailureRow{"LibraryDirectoryMissing",
                       nullptr,
                       {"", "nodir\\x", "", "", "", "", ""},
                       reportLine("Path not found"),
                       {},
                       {}},
        OpenFailureRow{"LibraryNameWithARefusedCharacter",
                       nullptr,
                       {"r200", "dri+vers", "", "n", "n", "n", "n"},
                       reportLine("Bad file name"),
                       {},
                       {}},
        // The library is opened (and created) before the listing.
        OpenFailureRow{"ListingNamesThePrinter",
                       nullptr,
                       {"r200", "drivers", "prn", "n", "n", "n", "n"},
                       reportLine("Device unavailable"),
                       {"DRIVERS.LBR"},
                       {"DRIVERS.LBR"}},
        // drivers.lb gains .LBR: two dots in one name.
        OpenFailureRow{"LibraryNameWithTwoDots",
                       nullptr,
                       {"", "drivers.lb", "", "", "", "", ""},
                       reportLine("Bad file name"),
                       {},
                       {}},
        // The library is never read from the console.
        OpenFailureRow{"LibraryNamesTheConsole",
                       nullptr,
                       {"", "con", "", "", "", "", ""},
                       reportLine("Bad file mode"),
                       {},
                       {}},
        OpenFailureRow{"LibraryIsADirectory",
                       makeLibraryDirectory,
                       {"", "libdir", "", "", "", "", ""},
                       reportLine("Path/File access error"),
                       {"libdir.lbr/"},
                       {}},
        // The driver file comes before the entry's listing line, so only
        // the count line is shown; the report's own line end makes the
        // empty line above it.
        OpenFailureRow{
            "TargetDirectoryMissing",
            makeOneEntryLibrary,
            {"nodir", "one", "", "y", "", "", ""},
            std::string(kOneEntryCountLine) + reportLine("Path not found"),
            {"ONE.LBR"},
            {}}),
    rowName<OpenFailureRow>);

using EveryHostDialogueFailureLocation = EveryHost;

TEST_F(EveryHostDialogueFailureLocation, NamesTheFailingStepTheSameInEveryRun) {
  const std::string pastEnd = "r200\r\n";
  const std::vector<std::string> first = reportLocations(run(pastEnd).output);
  const std::vector<std::string> second = reportLocations(run(pastEnd).output);
  const std::vector<std::string> listing = reportLocations(
      run(answerLines({"", "", "con:", "", "", "", ""})).output);
  const std::vector<std::string> library = reportLocations(
      run(answerLines({"", "nodir\\x", "", "", "", "", ""})).output);

  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  ASSERT_EQ(listing.size(), 1u);
  ASSERT_EQ(library.size(), 1u);
  EXPECT_EQ(first[0], second[0]);
  // The second group tells the steps apart; the first is the same for all.
  EXPECT_NE(first[0], listing[0]);
  EXPECT_NE(listing[0], library[0]);
  EXPECT_EQ(first[0].substr(0, 4), listing[0].substr(0, 4));
  EXPECT_EQ(first[0].substr(0, 4), library[0].substr(0, 4));
}

// --- The library file ------------------------------------------------------

struct LookupRow {
  const char* name;
  const char* directory;  // made first when not empty
  const char* onDisk;     // the library's name on disk
  const char* answer;     // answer 2
  const char* shownName;  // libraryName in the count line
  friend void PrintTo(const LookupRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueLibraryLookup
    : public EveryHost,
      public ::testing::WithParamInterface<LookupRow> {};

TEST_P(EveryHostDialogueLibraryLookup, FindsTheLibraryWhateverTheCaseOnDisk) {
  const LookupRow& row = GetParam();
  if (*row.directory != '\0') fs::create_directory(at(row.directory));
  const std::string library = LibraryBuilder().entry({.name = "FOUND"}).bytes();
  writeFileBytes(at(row.onDisk), library);
  const std::vector<std::string> before = tree();
  const Answers answers{"r200", row.answer, "", "n", "n", "n", "n"};

  const RunResult result = run(answerLines(answers));

  EXPECT_EQ(result.output, transcript(answers) +
                               "  1  drivers in the library " + row.shownName +
                               "\r\n" + "  1 r200 FOUND    " +
                               std::string(16, ' ') + " \r\n" + "\r\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(tree(), before);  // found, so no new file
  EXPECT_EQ(fileBytes(at(row.onDisk)), library);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueLibraryLookup,
    ::testing::Values(
        LookupRow{"LowerCaseFile", "", "drivers.lbr", "drivers", "DRIVERS.LBR"},
        LookupRow{"MixedCaseDirectoryAndFile", "Libs", "Libs/Drivers.Lbr",
                  "libs\\DRIVERS", "LIBS\\DRIVERS.LBR"},
        LookupRow{"SlashSeparates", "libs", "libs/DRIVERS.LBR",
                  "libs/drivers.lbr", "LIBS/DRIVERS.LBR"}),
    rowName<LookupRow>);

using EveryHostDialogueLibraryFile = EveryHost;

// Every output asked for, drivers and code tails included; the library is
// opened for reading and writing, and must come out as it went in.
TEST_F(EveryHostDialogueLibraryFile, IsNeverModified) {
  fs::create_directory(at("r200"));
  LibraryBuilder builder;
  builder.headerWord0(0x1234)
      .entry({.name = "EPSON",
              .bodyOffset = 164,
              .reserved = 0xDEADBEEF,
              .driverLength = 64 + 5,
              .carried = "\x01\x02\x03\x04\x05\x06",
              .shortText = "Epson FX",
              .longText = "Dot matrix"})
      .entry({.name = "HP",
              .bodyOffset = 169,
              .driverLength = 64 + 20,  // runs past the end of the file
              .shortText = "LaserJet"})
      .body("EPSONhp-body");
  const std::string library = builder.bytes();
  writeFileBytes(at("DRIVERS.LBR"), library);

  const RunResult result =
      run(answerLines({"r200", "drivers", "rep", "y", "y", "y", "y"}));

  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(fileBytes(at("DRIVERS.LBR")), library);
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "DRIVERS.LBR", "REP.DBG", "REP.DTA", "REP.LST", "r200/",
                        "r200/EPSON.COD", "r200/EPSON.DVR", "r200/HP.COD",
                        "r200/HP.DVR"}));
}

}  // namespace
}  // namespace drvlib::testkit
