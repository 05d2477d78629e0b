// Real faults of the host, produced for real: a file-size limit standing for
// a full disk on each kind of output, a listing that cannot be created, a
// target subdirectory that is a file, and a standard output that is closed
// or whose reader has gone. Each ends with its report and leaves the files
// holding what was written before.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using Answers = std::vector<std::string>;
using testkit::numberField;

// Entries with long texts and negative offsets: the debug lines are the
// longest, the listing lines shorter, the comma lines shorter still.
LibraryBuilder listingLibrary(int entries) {
  LibraryBuilder builder;
  for (int i = 0; i < entries; ++i) {
    builder.entry({.name = "DRV" + std::to_string(i),
                   .bodyOffset = -1 - i,
                   .driverLength = 0xFFFF,
                   .shortText = "Short text here",
                   .longText = std::string(38, 'L') + std::to_string(i % 10)});
  }
  return builder;
}

// One driver of `bodySize` bytes after the directory.
LibraryBuilder driverLibrary(std::size_t bodySize) {
  LibraryBuilder builder;
  std::string body(bodySize, '\0');
  for (std::size_t i = 0; i < bodySize; ++i) {
    body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  }
  builder.entry({.name = "BIG",
                 .bodyOffset = static_cast<std::int32_t>(4 + 80),
                 .driverLength = static_cast<std::uint16_t>(bodySize + 64),
                 .shortText = "big",
                 .longText = "a big driver"});
  builder.body(body);
  return builder;
}

struct DiskFullCase {
  const char* label;
  LibraryBuilder (*library)();
  Answers answers;
  rlim_t limit;
  const char* fullFile;  // the file that meets the limit
  int reports = 1;       // a listing that fails at its final write-out adds one
  const char* libraryFile = "DRIVERS.LBR";
  // When given: the exact bytes of these files after the limited run, and
  // every name then in the directory.
  std::vector<std::pair<std::string, std::string>> (*exactFiles)() = nullptr;
  std::vector<std::string> tree = {};
  friend void PrintTo(const DiskFullCase& c, std::ostream* os) {
    *os << c.label;
  }
};

class FaultsDiskFull : public DrvlibTest,
                       public ::testing::WithParamInterface<DiskFullCase> {};

// Each kind of output meets the limit in turn. The file that meets it holds
// exactly the first `limit` bytes of what a run without the limit writes;
// every other file holds all it would hold up to the failure.
TEST_P(FaultsDiskFull, TheFileKeepsWhatFittedAndTheRunReportsIt) {
  const DiskFullCase& c = GetParam();
  fs::create_directory(at("r200"));
  c.library().writeTo(at(c.libraryFile));
  const std::string input = answerLines(c.answers);

  const RunResult full = run(input);
  ASSERT_EQ(full.exitStatus, 0) << full.output;
  const std::string complete = fileBytes(at(c.fullFile)).value_or("");
  ASSERT_GT(complete.size(), c.limit) << "the case must exceed its limit";
  for (const auto& entry : fs::recursive_directory_iterator(dir())) {
    if (entry.is_regular_file() && entry.path().filename() != c.libraryFile) {
      fs::remove(entry.path());
    }
  }

  const RunResult limited = run(input, {.fileSizeLimit = c.limit});
  EXPECT_EQ(limited.exitStatus, 1);
  std::string reports;
  for (int i = 0; i < c.reports; ++i) reports += reportLine("Disk full");
  EXPECT_EQ(maskLocations(limited.output), transcript(c.answers) + reports);
  EXPECT_EQ(fileBytes(at(c.fullFile)), complete.substr(0, c.limit));
  EXPECT_EQ(limited.errorOutput, "");
  if (c.exactFiles != nullptr) {
    for (const auto& [name, bytes] : c.exactFiles()) {
      EXPECT_EQ(fileBytes(at(name)), bytes) << name;
    }
    EXPECT_EQ(tree(), c.tree);
  }
}

// Generic entries whose listing lines, with a quoted target that ends in
// 100 blanks, are 144 bytes each; the blanks are trimmed in the comma lines.
LibraryBuilder genericEntries(int entries) {
  LibraryBuilder builder;
  for (int i = 0; i < entries; ++i) {
    builder.entry({.name = "DRV",
                   .driverLength = 64,
                   .shortText = "Generic printer",
                   .longText = "Generic"});
  }
  return builder;
}

const std::string kBlankEndedTarget = "r200" + std::string(100, ' ');
const Answers kBlankEndedAnswers{
    "\"" + kBlankEndedTarget + "\"", "disk", "rep", "n", "n", "y", "n"};

std::string genericListing(int entries) {
  std::string listing =
      numberField(entries) + "  drivers in the library DISK.LBR\r\n";
  for (int n = 1; n <= entries; ++n) {
    listing += numberField(n) + " " + kBlankEndedTarget +
               " DRV      Generic printer " + " Generic\r\n";
  }
  listing += "\r\n";
  EXPECT_EQ(listing.size(), 38u + 144u * static_cast<unsigned>(entries) + 2u);
  return listing;
}

std::string genericCommaLines(int lines) {
  std::string comma;
  for (int n = 1; n <= lines; ++n) {
    comma += "\"" + std::to_string(n) +
             "\",\"r200\",\"DRV\",\"Generic printer\",\"Generic\"\r\n";
  }
  return comma;
}

LibraryBuilder twelveGeneric() { return genericEntries(12); }
LibraryBuilder sevenGeneric() { return genericEntries(7); }

// The third 512-byte block fills during the line of entry 11 (38 + 10 * 144
// = 1478 bytes before it): entries 1 to 10 reach the comma listing.
std::vector<std::pair<std::string, std::string>> filledDuringTheRun() {
  return {{"REP.LST", genericListing(12).substr(0, 1024)},
          {"REP.DTA", genericCommaLines(10)}};
}

// 1048 bytes in all: the run completes, and the last block is refused when
// the listing is closed.
std::vector<std::pair<std::string, std::string>> filledAtTheClose() {
  return {{"REP.LST", genericListing(7).substr(0, 1024)},
          {"REP.DTA", genericCommaLines(7)}};
}

const std::vector<std::string> kListingsTree{"DISK.LBR", "REP.DTA", "REP.LST",
                                             "r200/"};

LibraryBuilder sixEntries() { return listingLibrary(6); }
LibraryBuilder twentyEntries() { return listingLibrary(20); }
LibraryBuilder bigDriver() { return driverLibrary(3000); }

INSTANTIATE_TEST_SUITE_P(
    E2e, FaultsDiskFull,
    ::testing::Values(
        DiskFullCase{"Listing",
                     twentyEntries,
                     {"r200", "drivers", "rep", "n", "n", "n", "n"},
                     1024,
                     "REP.LST"},
        // The comma lines are shorter than the listing's: the listing meets
        // the limit first, and the comma-delimited listing at its final
        // write-out, each with its report.
        DiskFullCase{"Comma",
                     twentyEntries,
                     {"r200", "drivers", "rep", "n", "n", "y", "n"},
                     1024,
                     "REP.DTA",
                     2},
        DiskFullCase{"DebugAtTheFinalWriteOut",
                     sixEntries,
                     {"r200", "drivers", "rep", "n", "n", "n", "y"},
                     512,
                     "REP.DBG"},
        DiskFullCase{"Driver",
                     bigDriver,
                     {"r200", "drivers", "rep", "y", "n", "n", "n"},
                     1024,
                     "r200/BIG.DVR"},
        DiskFullCase{"CodeTail",
                     bigDriver,
                     {"r200", "drivers", "rep", "n", "y", "n", "n"},
                     2048,
                     "r200/BIG.COD"},
        // Two fit of the listing's 512-byte blocks, the third is refused;
        // the comma-delimited listing stays below the limit and is written
        // out whole when the run ends, after the listing has been closed.
        DiskFullCase{"ListingDuringTheRun", twelveGeneric, kBlankEndedAnswers,
                     1024, "REP.LST", 1, "DISK.LBR", filledDuringTheRun,
                     kListingsTree},
        DiskFullCase{"ListingWhenItIsClosed", sevenGeneric, kBlankEndedAnswers,
                     1024, "REP.LST", 1, "DISK.LBR", filledAtTheClose,
                     kListingsTree}),
    [](const auto& param) { return std::string(param.param.label); });

class FaultsOpening : public DrvlibTest {};

// No descriptor 1 at all (a pipe whose reader is gone is a case of every
// host): the listing's write fails as a device fault, reported as a
// failure; a listing in a file does not need standard output.
TEST_F(FaultsOpening, AClosedStandardOutputFailsTheListingOnTheScreen) {
  listingLibrary(3).writeTo(at("DRIVERS.LBR"));
  const std::string toScreen =
      answerLines({"r200", "drivers", "", "n", "n", "n", "n"});
  const std::string toFile =
      answerLines({"r200", "drivers", "rep", "n", "n", "n", "n"});
  const RunOptions closed{.standardOutput = StandardOutput::kClosed};
  EXPECT_EQ(run(toScreen, closed).exitStatus, 1);
  EXPECT_EQ(run(toFile, closed).exitStatus, 0);
  EXPECT_EQ(fileBytes(at("REP.LST")).value_or("").substr(0, 39),
            "  3  drivers in the library DRIVERS.LBR");
}

}  // namespace
}  // namespace drvlib::testkit
