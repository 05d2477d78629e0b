// Whole runs of drvlib.exe in what is Windows' own: answers from a file or a
// pipe, a listing another program holds, hard links to the library, a
// standard output connected late or lost, the host's drives. The cases
// every host runs alike are in tests/whole/.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/dialogue.hpp"
#include "run_drvlib_windows.hpp"
#include "support/dialogue_text.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"
#include "whole/one_driver.hpp"

namespace drvlib::testkit {
namespace {

using WholeRun = TempDirTest;

// Answer lines may end in CR LF or in LF alone, from a file or a pipe; a
// file is read no further than the last answer's line end.
struct InputRow {
  const char* name;
  InputKind kind;
  std::string lineEnd;
  friend void PrintTo(const InputRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class AnswerInput : public TempDirTest,
                    public ::testing::WithParamInterface<InputRow> {};

TEST_P(AnswerInput, EachLineIsOneAnswer) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const Answers answers{"r200", "drivers", "rep", "n", "n", "n", "n"};
  const std::string input = lines(answers, GetParam().lineEnd);

  const WindowsRun run = runDrvlibExe(dir(), input + "MORE", GetParam().kind);

  EXPECT_EQ(run.output, transcript(answers));
  EXPECT_EQ(run.exitStatus, 0U);
  EXPECT_EQ(get("REP.LST"), kCountLine + kEntryLine + "\r\n");
  if (GetParam().kind == InputKind::kFile) {
    EXPECT_EQ(run.inputUsed, static_cast<std::int64_t>(input.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, AnswerInput,
    ::testing::Values(InputRow{"FileCrLf", InputKind::kFile, "\r\n"},
                      InputRow{"FileLf", InputKind::kFile, "\n"},
                      InputRow{"PipeCrLf", InputKind::kPipe, "\r\n"},
                      InputRow{"PipeLf", InputKind::kPipe, "\n"}),
    rowName<InputRow>);

// A listing that another program holds open without sharing is a sharing
// conflict; a directory of the listing's name is no file.
TEST_F(WholeRun, ListingHeldByAnotherProgramIsPermissionDenied) {
  put("DRIVERS.LBR", oneDriver().bytes());
  put("REP.LST", "kept");
  const HANDLE held = CreateFileW(at("REP.LST").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Answers answers{"r200", "drivers", "rep", "n", "n", "n", "n"};

  const WindowsRun run = runDrvlibExe(dir(), lines(answers));
  CloseHandle(held);

  EXPECT_EQ(run.output,
            transcript(answers) + report("Permission denied", "0003"));
  EXPECT_EQ(run.exitStatus, 1U);
  EXPECT_EQ(get("REP.LST"), "kept");
}

// No output is ever the open library: reached through its name or through
// a hard link, it is refused as the sharing conflict it is, at its own step,
// and the library keeps its bytes.
TEST_F(WholeRun, TheLibraryIsNeverAnOutput) {
  struct Row {
    const char* library;
    const char* link;  // a second name of the library, or nullptr
    Answers answers;
    const char* step;
  };
  const Row rows[] = {
      {"REP.LST",
       nullptr,
       {"r200", "x.lbr\\..\\rep.lst", "rep", "n", "n", "n", "n"},
       "0003"},
      {"r200/EPSON.DVR",
       nullptr,
       {"r200", "r200\\x.lbr\\..\\epson.dvr", "nul", "y", "n", "n", "n"},
       "000F"},
      {"DRIVERS.LBR",
       "REP.DTA",
       {"r200", "drivers", "rep", "n", "n", "y", "n"},
       "0004"},
  };
  const std::string library = oneDriver().bytes();
  for (const Row& row : rows) {
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(at("r200"));
    put(row.library, library);
    if (row.link != nullptr) {
      ASSERT_NE(CreateHardLinkW(at(row.link).c_str(), at(row.library).c_str(),
                                nullptr),
                0);
    }

    const WindowsRun run = runDrvlibExe(dir(), lines(row.answers));

    EXPECT_EQ(run.output,
              transcript(row.answers) + report("Permission denied", row.step))
        << row.library;
    EXPECT_EQ(run.exitStatus, 1U);
    EXPECT_EQ(get(row.library), library);
  }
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

// A standard output whose reader is gone fails the listing on the screen as
// a device fault, status 1, as on POSIX; a listing in a file does not need
// standard output.
TEST_F(WholeRun, ALostStandardOutputFailsTheListingOnTheScreen) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const Answers screen{"r200", "drivers", "", "n", "n", "n", "n"};
  const Answers file{"r200", "drivers", "rep", "n", "n", "n", "n"};

  const WindowsRun toScreen =
      runDrvlibExe(dir(), lines(screen), InputKind::kFile, {},
                   OutputKind::kPipeWithoutReader);
  const WindowsRun toFile = runDrvlibExe(dir(), lines(file), InputKind::kFile,
                                         {}, OutputKind::kPipeWithoutReader);

  EXPECT_EQ(toScreen.exitStatus, 1U);
  EXPECT_EQ(toFile.exitStatus, 0U);
  EXPECT_EQ(get("REP.LST"), kCountLine + kEntryLine + "\r\n");
  EXPECT_EQ(toScreen.errors + toFile.errors, "");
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
    const WindowsRun run = runDrvlibExe(dir(), lines(answers));
    EXPECT_EQ(run.exitStatus, 0U) << library;
    EXPECT_NE(run.output.find(listed), std::string::npos) << library;
  }
  char missing = 0;
  for (char letter = 'Q'; letter <= 'Y' && missing == 0; ++letter) {
    const std::wstring root{static_cast<wchar_t>(letter), L':', L'\\'};
    if (GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR) missing = letter;
  }
  ASSERT_NE(missing, 0);
  const Answers answers{
      "r200", std::string{missing, ':'} + "drivers", "", "n", "n", "n", "n"};
  const WindowsRun run = runDrvlibExe(dir(), lines(answers));
  EXPECT_EQ(run.output,
            transcript(answers) + report("Device unavailable", "0002"));
  EXPECT_EQ(tree(), std::vector<std::string>{"DRIVERS.LBR"});
}

}  // namespace
}  // namespace drvlib::testkit
