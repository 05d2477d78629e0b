// Whole runs of drvlib.exe where Windows has a case of its own: a listing
// another program holds, a standard output whose reader connects late, and
// the host's drives. The cases every host shares are in tests/whole/.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_drvlib_windows.hpp"
#include "support/dialogue_text.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/temp_dir.hpp"
#include "whole/one_driver.hpp"

namespace drvlib::testkit {
namespace {

using WholeRun = DrvlibTest;

// A listing that another program holds open without sharing is a sharing
// conflict.
TEST_F(WholeRun, ListingHeldByAnotherProgramIsPermissionDenied) {
  put("DRIVERS.LBR", oneDriver().bytes());
  put("REP.LST", "kept");
  const HANDLE held = CreateFileW(at("REP.LST").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Answers answers{"r200", "drivers", "rep", "n", "n", "n", "n"};

  const RunResult result = run(lines(answers));
  CloseHandle(held);

  EXPECT_EQ(result.output,
            transcript(answers) + report("Permission denied", "0003"));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(get("REP.LST"), "kept");
}

// A standard output whose reader connects late takes everything written
// before it came: the dialogue's text and the failure report, the listing
// on the screen, and the command line's output.
TEST_F(WholeRun, AStandardOutputConnectedLateLosesNothing) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const Answers library{"", "con", "", "", "", "", ""};
  const Answers screen{"r200", "drivers", "", "n", "n", "n", "n"};

  const WindowsRun failed =
      runDrvlibExe(dir(), lines(library), InputKind::kFile, {},
                   OutputKind::kPipeConnectedLate);
  const WindowsRun listed = runDrvlibExe(dir(), lines(screen), InputKind::kFile,
                                         {}, OutputKind::kPipeConnectedLate);
  const WindowsRun tested =
      runDrvlibExe(dir(), "", InputKind::kFile, {"-t", "DRIVERS.LBR"},
                   OutputKind::kPipeConnectedLate);

  EXPECT_EQ(failed.output,
            transcript(library) + report("Bad file mode", "0002"));
  EXPECT_EQ(failed.exitStatus, 1U);
  EXPECT_EQ(listed.output,
            transcript(screen) + kCountLine + kEntryLine + "\r\n");
  EXPECT_EQ(listed.exitStatus, 0U);
  EXPECT_EQ(tested.output, "DRIVERS.LBR: OK, 1 driver\r\n");
  EXPECT_EQ(tested.exitStatus, 0U);
  EXPECT_EQ(failed.errors + listed.errors + tested.errors, "");
}

// The drives are the host's: a name is taken in the current drive's current
// directory, "\\" starts at that drive's root, ".." steps up from the current
// directory, and a drive letter that names no drive is "Device unavailable".
TEST_F(WholeRun, NamesAreTakenOnTheHostsDrives) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const std::string full = dir().string();  // "C:\\...\\D0470012"
  ASSERT_EQ(full.substr(1, 2), ":\\");
  const std::string leaf = dir().filename().string();
  const std::string listed = "  1  drivers in the library ";
  for (const std::string& library :
       {"..\\" + leaf + "\\drivers", full.substr(2) + "\\drivers",
        full.substr(0, 2) + "drivers", full + "\\DRIVERS.LBR"}) {
    const Answers answers{"r200", library, "", "n", "n", "n", "n"};
    const RunResult result = run(lines(answers));
    EXPECT_EQ(result.exitStatus, 0) << library;
    EXPECT_NE(result.output.find(listed), std::string::npos) << library;
  }
  char missing = 0;
  for (char letter = 'Q'; letter <= 'Y' && missing == 0; ++letter) {
    const std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
    if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) missing = letter;
  }
  ASSERT_NE(missing, 0);
  const Answers answers{
      "r200", std::string{missing, ':'} + "drivers", "", "n", "n", "n", "n"};
  const RunResult result = run(lines(answers));
  EXPECT_EQ(result.output,
            transcript(answers) + report("Device unavailable", "0002"));
  EXPECT_EQ(tree(), std::vector<std::string>{"DRIVERS.LBR"});
}

}  // namespace
}  // namespace drvlib::testkit
