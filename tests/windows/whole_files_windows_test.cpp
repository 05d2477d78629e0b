// The command line's files in drvlib.exe where Windows has spellings and
// refusals of its own: no two outputs of a call are one file however
// Windows spells it (case, a trailing dot, "\"), known by volume serial
// number and file index; a driver file that is a listing by another case;
// and a move (MoveFileExW) the host refuses leaves no temporary file behind.
// The cases every host shares are in tests/whole/.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using testkit::twoDrivers;

class WholeFilesWindows : public DrvlibTest {};

// --- No two outputs are one file ---------------------------------------------

TEST_F(WholeFilesWindows, ADriverFileThatIsAListingIsRefusedAtThatFile) {
  put("R.LBR", twoDrivers());
  fs::create_directory(at("out"));
  for (const std::string listing : {"out\\EPSON.DVR", "out\\epson.dvr"}) {
    SCOPED_TRACE(listing);
    const RunResult result = cli({"-o", listing, "-x", "-d", "out", "R.LBR"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput,
              "drvlib: out/EPSON.DVR: is also the listing (" + listing +
                  "); not overwritten\r\n");
    EXPECT_EQ(fileBytes(at("out/EPSON.DVR")).value_or("").substr(0, 35),
              "  2  drivers in the library R.LBR\r\n");
    EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
    fs::remove(at("out/EPSON.DVR"));
  }
}

// --- Standard output and standard error are never a library -----------------

// The library named in another case is still the file standard output is.
TEST_F(WholeFilesWindows, StandardOutputThatIsALibraryInAnotherCaseIsRefused) {
  const std::string library = twoDrivers();
  put("R.LBR", library);
  const RunResult result = cli({"-t", "r.lbr"}, {.outputFile = at("R.LBR")});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput,
            "drvlib: standard output: is also the library (r.lbr)\r\n");
  EXPECT_EQ(fileBytes(at("R.LBR")), library);
}

// --- Driver files are moved over their names whole ---------------------------

// A name that Windows will not move over (a file another program holds
// open without sharing its deletion, for longer than the half second the
// move is tried) is reported at that file as the refused write access it
// is, the file stays as it was, the files before it are whole, and the
// temporary file is gone.
TEST_F(WholeFilesWindows, ARefusedMoveIsReportedAndLeavesNoTemporaryFile) {
  put("R.LBR", twoDrivers());
  put("out/HPLJ.DVR", "held");
  const HANDLE held =
      CreateFileW(at("out/HPLJ.DVR").c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const RunResult result = cli({"-q", "-x", "-d", "out", "R.LBR"});
  CloseHandle(held);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: out/HPLJ.DVR: Permission denied\r\n");
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR")), "held");
  EXPECT_EQ(fileBytes(at("out/EPSON.DVR")).value_or("").size(), 74U);
  EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
}

}  // namespace
}  // namespace drvlib::testkit
