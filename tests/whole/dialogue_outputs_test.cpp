// The library is never an output of the dialogue, on every host: reached
// by its name, by a hard link or, where the host has them, by a symbolic
// link, it is refused as the sharing conflict it is, at the step of the
// output, and keeps its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/dialogue_text.hpp"
#include "support/epson_library.hpp"
#include "support/host_departures.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"
#include "support/step_locations.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using Answers = std::vector<std::string>;
using testkit::locationOf;
using testkit::rowName;

// --- The library is never an output ------------------------------------------

enum class Route { kName, kSymbolicLink, kHardLink };

struct GuardRow {
  const char* name;
  Route route;
  // The library's host path, and the output that reaches it.
  const char* libraryPath;
  const char* outputPath;
  Answers answers;
  Step step;
  friend void PrintTo(const GuardRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueLibraryNeverAnOutput
    : public EveryHost,
      public ::testing::WithParamInterface<GuardRow> {};

TEST_P(EveryHostDialogueLibraryNeverAnOutput,
       IsRefusedAsASharingConflictAtItsStep) {
  const GuardRow& row = GetParam();
  fs::create_directory(at("r200"));
  const std::string library = epsonLibrary();
  writeFileBytes(at(row.libraryPath), library);
  if (row.route == Route::kSymbolicLink) {
    fs::create_symlink(
        fs::relative(at(row.libraryPath), at(row.outputPath).parent_path()),
        at(row.outputPath));
  } else if (row.route == Route::kHardLink) {
    fs::create_hard_link(at(row.libraryPath), at(row.outputPath));
  }

  const RunResult result = run(answerLines(row.answers));

  EXPECT_EQ(result.exitStatus, 1) << result.output;
  EXPECT_NE(result.output.find("Permission denied"), std::string::npos)
      << result.output;
  EXPECT_EQ(reportLocations(result.output),
            std::vector<std::string>{locationOf(row.step)});
  EXPECT_EQ(fileBytes(at(row.libraryPath)), library);
}

// Through the name: the ".LBR" rule adds nothing to a name that holds
// ".LBR" already, and "X.LBR\.." takes itself out again.
INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueLibraryNeverAnOutput,
    ::testing::Values(
        GuardRow{"ListingByName",
                 Route::kName,
                 "REP.LST",
                 "",
                 {"r200", "x.lbr\\..\\rep.lst", "rep", "n", "n", "n", "n"},
                 Step::kOpenListing},
        GuardRow{"CommaListingByName",
                 Route::kName,
                 "REP.DTA",
                 "",
                 {"r200", "x.lbr\\..\\rep.dta", "rep", "n", "n", "y", "n"},
                 Step::kOpenCommaListing},
        GuardRow{"DebugListingByName",
                 Route::kName,
                 "REP.DBG",
                 "",
                 {"r200", "x.lbr\\..\\rep.dbg", "rep", "n", "n", "n", "y"},
                 Step::kOpenDebugListing},
        GuardRow{
            "DriverFileByName",
            Route::kName,
            "r200/EPSON.DVR",
            "",
            {"r200", "r200\\x.lbr\\..\\epson.dvr", "rep", "y", "n", "n", "n"},
            Step::kOpenDriverFile},
        GuardRow{
            "CodeTailByName",
            Route::kName,
            "r200/EPSON.COD",
            "",
            {"r200", "r200\\x.lbr\\..\\epson.cod", "rep", "n", "y", "n", "n"},
            Step::kOpenCodeTail},
        GuardRow{"ListingBySymbolicLink",
                 Route::kSymbolicLink,
                 "DRIVERS.LBR",
                 "REP.LST",
                 {"r200", "drivers", "rep", "n", "n", "n", "n"},
                 Step::kOpenListing},
        GuardRow{"CommaListingByHardLink",
                 Route::kHardLink,
                 "DRIVERS.LBR",
                 "REP.DTA",
                 {"r200", "drivers", "rep", "n", "n", "y", "n"},
                 Step::kOpenCommaListing},
        GuardRow{"DebugListingBySymbolicLink",
                 Route::kSymbolicLink,
                 "DRIVERS.LBR",
                 "REP.DBG",
                 {"r200", "drivers", "rep", "n", "n", "n", "y"},
                 Step::kOpenDebugListing},
        GuardRow{"DriverFileBySymbolicLink",
                 Route::kSymbolicLink,
                 "DRIVERS.LBR",
                 "r200/EPSON.DVR",
                 {"r200", "drivers", "rep", "y", "n", "n", "n"},
                 Step::kOpenDriverFile},
        GuardRow{"DriverFileByHardLink",
                 Route::kHardLink,
                 "DRIVERS.LBR",
                 "r200/EPSON.DVR",
                 {"r200", "drivers", "rep", "y", "n", "n", "n"},
                 Step::kOpenDriverFile},
        GuardRow{"CodeTailBySymbolicLink",
                 Route::kSymbolicLink,
                 "DRIVERS.LBR",
                 "r200/epson.cod",
                 {"r200", "drivers", "rep", "n", "y", "n", "n"},
                 Step::kOpenCodeTail},
        GuardRow{"CodeTailByHardLink",
                 Route::kHardLink,
                 "DRIVERS.LBR",
                 "r200/EPSON.COD",
                 {"r200", "drivers", "rep", "n", "y", "n", "n"},
                 Step::kOpenCodeTail},
        GuardRow{"ListingByHardLink",
                 Route::kHardLink,
                 "DRIVERS.LBR",
                 "rep.lst",
                 {"r200", "drivers", "rep", "n", "n", "n", "n"},
                 Step::kOpenListing}),
    rowName<GuardRow>);

// A library that is missing is created empty; it is the library all the
// same, and the listing that names it is refused.
TEST_F(EveryHostDialogueLibraryNeverAnOutput,
       ALibraryCreatedEmptyIsNoOutputEither) {
  const RunResult result = run(
      answerLines({"r200", "x.lbr\\..\\rep.lst", "rep", "n", "n", "n", "n"}));
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  EXPECT_EQ(reportLocations(result.output),
            std::vector<std::string>{locationOf(Step::kOpenListing)});
  EXPECT_EQ(fileBytes(at("REP.LST")), "");
}

}  // namespace
}  // namespace drvlib::testkit
