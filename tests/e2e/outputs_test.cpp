// What the outputs of a run may and may not do to the files they reach: the
// library is never one of them, by any name or link, in either face; and a
// link whose target does not exist is followed, its target created.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/epson_library.hpp"
#include "failure/failure.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"
#include "support/step_locations.hpp"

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

class LibraryNeverAnOutput : public DrvlibTest,
                             public ::testing::WithParamInterface<GuardRow> {};

TEST_P(LibraryNeverAnOutput, IsRefusedAsASharingConflictAtItsStep) {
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
    E2e, LibraryNeverAnOutput,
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
TEST_F(LibraryNeverAnOutput, ALibraryCreatedEmptyIsNoOutputEither) {
  const RunResult result = run(
      answerLines({"r200", "x.lbr\\..\\rep.lst", "rep", "n", "n", "n", "n"}));
  EXPECT_EQ(result.exitStatus, 1) << result.output;
  EXPECT_EQ(reportLocations(result.output),
            std::vector<std::string>{locationOf(Step::kOpenListing)});
  EXPECT_EQ(fileBytes(at("REP.LST")), "");
}

// The command line holds to the same rule for each of its outputs, in its
// own words: a listing is refused before anything is written, a driver file
// that is the library's hard link at its own file; a symbolic link in DIR is
// replaced by the file, never followed.
TEST_F(LibraryNeverAnOutput, TheCommandLineRefusesEveryOutputThatIsALibrary) {
  const std::string library = epsonLibrary();
  writeFileBytes(at("LIB.LBR"), library);
  fs::create_directory(at("out"));
  fs::create_hard_link(at("LIB.LBR"), at("out/EPSON.DVR"));
  fs::create_symlink("../LIB.LBR", at("out/EPSON.COD"));
  fs::create_symlink("LIB.LBR", at("list.txt"));
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string errorOutput;
  };
  const std::vector<Row> rows = {
      {{"-o", "list.txt", "LIB.LBR"},
       2,
       "drvlib: list.txt: is also the library (LIB.LBR)\n"},
      {{"--comma", "LIB.LBR", "LIB.LBR"},
       2,
       "drvlib: LIB.LBR: is also the library (LIB.LBR)\n"},
      {{"--debug", "./out/../LIB.LBR", "LIB.LBR"},
       2,
       "drvlib: ./out/../LIB.LBR: is also the library (LIB.LBR)\n"},
      {{"-q", "-x", "-d", "out", "LIB.LBR"},
       1,
       "drvlib: out/EPSON.DVR: is a library being read; not overwritten\n"},
      {{"-q", "-c", "-d", "out", "LIB.LBR"}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[1]);
    const RunResult result =
        runDrvlib(dir(), "", RunOptions{.arguments = row.arguments});
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.errorOutput, row.errorOutput);
    EXPECT_EQ(fileBytes(at("LIB.LBR")), library);
  }
  EXPECT_FALSE(fs::is_symlink(at("out/EPSON.COD")));
  EXPECT_EQ(fileBytes(at("out/EPSON.COD")), "0123456789abcdefghij");
}

// --- A link whose target does not exist --------------------------------------

// The directory shows the link's name, but no file opens under it: binary
// access follows the link and creates the file it names, as output access
// does and as for a name that is not there at all.
TEST_F(DrvlibTest, BinaryAccessCreatesTheTargetOfADanglingLink) {
  struct Row {
    const char* name;
    const char* link;
    const char* target;  // as the link holds it
    const char* created;
    Answers answers;
    std::string createdBytes;
    std::string screen;
  };
  const std::string library = epsonLibrary();
  const Row rows[] = {
      {"DriverFile", "r200/EPSON.DVR", "../NEW.BIN", "NEW.BIN",
       Answers{"r200", "drivers", "", "y", "n", "n", "n"},
       library.substr(4 + 16, 64) + "0123456789abcdefghij",
       "  1  drivers in the library DRIVERS.LBR\r\n"},
      {"Library", "NEW.LBR", "NEWLIB", "NEWLIB",
       Answers{"r200", "new", "", "n", "n", "n", "n"}, "",
       "  0  drivers in the library NEW.LBR\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(at("r200"));
    fs::create_directory(at("r200"));
    writeFileBytes(at("DRIVERS.LBR"), library);
    fs::remove(at(row.link));
    fs::remove(at(row.created));
    fs::create_symlink(row.target, at(row.link));

    const RunResult result = run(answerLines(row.answers));

    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(row.screen), std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_symlink(at(row.link)));
    EXPECT_EQ(fileBytes(at(row.created)), row.createdBytes);
  }
}

}  // namespace
}  // namespace drvlib::testkit
