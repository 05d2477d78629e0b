// The command-line face end to end: the built drvlib with arguments, in a
// fresh directory, with nothing on standard input. Standard output carries
// data only, problems go to standard error, and a break at the terminal ends
// the run with status 130.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/command_line_fixture.hpp"
#include "e2e/pty_driver.hpp"
#include "support/child_process.hpp"
#include "support/library_builder.hpp"
#include "support/process_state.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

const std::string kTwoDriversListing =
    "  2  drivers in the library lib/Two Drivers.lbr\n"
    "  1 . EPSON    Epson FX         Epson FX-80 . text\n"
    "  2 . hplj     HP LaserJet      HP LaserJet Plus\n"
    "\n";

TEST_F(CommandLine, ListsOnStandardOutputWithHostLineEnds) {
  fs::create_directories(at("lib"));
  epsonAndHplj().writeTo(at("lib/Two Drivers.lbr"));
  const RunResult result = cli({"lib/Two Drivers.lbr"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, kTwoDriversListing);
  EXPECT_EQ(result.errorOutput, "");
  // -l says the same, and an absolute path works as well.
  const RunResult listed = cli({"-l", at("lib/Two Drivers.lbr").string()});
  EXPECT_EQ(listed.output.substr(listed.output.find('\n')),
            kTwoDriversListing.substr(kTwoDriversListing.find('\n')));
}

TEST_F(CommandLine, EachLibraryIsARunOfItsOwn) {
  epsonAndHplj().writeTo(at("A.LBR"));
  LibraryBuilder()
      .entry({.name = "SHORT", .driverLength = 10})
      .writeTo(at("BAD.LBR"));
  epsonAndHplj().writeTo(at("B.LBR"));
  const RunResult result = cli(
      {"-x", "-q", "-d", "out", "A.LBR", "missing.lbr", "BAD.LBR", "B.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errorOutput,
            "drvlib: missing.lbr: No such file or directory\n"
            "drvlib: BAD.LBR: entry 1 (SHORT): the driver length 10 does not "
            "cover its 64-byte header; not unpacked\n");
  // A missing library is never created; the run after the bad one went on.
  EXPECT_FALSE(fs::exists(at("missing.lbr")));
  EXPECT_EQ(fileBytes(at("out/EPSON.DVR"))->size(), 74U);
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR"))->size(), 64U);
}

TEST_F(CommandLine, UsageErrorsExitTwoAndTouchNothing) {
  epsonAndHplj().writeTo(at("A.LBR"));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{
           {"-x"}, {"--bogus", "A.LBR"}, {"-t", "-c", "A.LBR"}}) {
    const RunResult result = cli(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.output, "");
    const std::string tryHelp = "\nTry 'drvlib --help' for more information.\n";
    ASSERT_GT(result.errorOutput.size(), tryHelp.size());
    EXPECT_EQ(result.errorOutput.substr(0, 8), "drvlib: ");
    EXPECT_EQ(
        result.errorOutput.substr(result.errorOutput.size() - tryHelp.size()),
        tryHelp);
    EXPECT_EQ(
        std::count(result.errorOutput.begin(), result.errorOutput.end(), '\n'),
        2);
  }
  EXPECT_EQ(tree(), std::vector<std::string>{"A.LBR"});
}

TEST_F(CommandLine, ExtractsIntoANewDirectoryNamingEachFile) {
  epsonAndHplj().writeTo(at("T.LBR"));
  const RunResult result =
      cli({"-xcv", "-q", "--directory=deep/er/r200/", "T.LBR"});
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  EXPECT_EQ(result.errorOutput,
            "deep/er/r200/EPSON.DVR\ndeep/er/r200/EPSON.COD\n"
            "deep/er/r200/HPLJ.DVR\ndeep/er/r200/HPLJ.COD\n");
  EXPECT_EQ(fileBytes(at("deep/er/r200/EPSON.COD")), "0123456789");

  // -n leaves what exists as it stands (matched in any case) and says so.
  writeFileBytes(at("deep/er/r200/EPSON.COD"), "kept");
  fs::rename(at("deep/er/r200/HPLJ.DVR"), at("deep/er/r200/hplj.dvr"));
  writeFileBytes(at("deep/er/r200/hplj.dvr"), "kept too");
  fs::remove(at("deep/er/r200/HPLJ.COD"));
  const RunResult again =
      cli({"-x", "-c", "-n", "-v", "-q", "-d", "deep/er/r200", "T.LBR"});
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(again.errorOutput,
            "drvlib: deep/er/r200/EPSON.DVR: skipping existing file\n"
            "drvlib: deep/er/r200/EPSON.COD: skipping existing file\n"
            "drvlib: deep/er/r200/hplj.dvr: skipping existing file\n"
            "deep/er/r200/HPLJ.COD\n");
  EXPECT_EQ(fileBytes(at("deep/er/r200/EPSON.COD")), "kept");
  EXPECT_EQ(fileBytes(at("deep/er/r200/hplj.dvr")), "kept too");
}

TEST_F(CommandLine, EntryPatternsKeepTheLibrarysNumbers) {
  epsonAndHplj().writeTo(at("T.LBR"));
  const RunResult result =
      cli({"-e", "H*", "--entry=nothing", "--target=r200", "T.LBR"});
  // The count line keeps the library's count: its format is the listing
  // file's.
  EXPECT_EQ(result.output,
            "  2  drivers in the library T.LBR\n"
            "  2 r200 hplj     HP LaserJet      HP LaserJet Plus\n"
            "\n");
  // A pattern that matches nothing in any library is reported.
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: no entry matches 'nothing'\n");
  epsonAndHplj().writeTo(at("U.LBR"));
  const RunResult both = cli({"-q", "-e", "EPSON", "-e", "hplj", "T.LBR"});
  EXPECT_EQ(both.exitStatus, 0);
  EXPECT_EQ(both.errorOutput, "");
  // A malformed pattern is a usage error, before any library is read.
  for (const char* pattern : {"[", "EP[SO", "EPSON\\"}) {
    const RunResult bad = cli({"-x", "-e", pattern, "T.LBR"});
    EXPECT_EQ(bad.exitStatus, 2) << pattern;
    EXPECT_EQ(bad.errorOutput.substr(0, 27), "drvlib: malformed PATTERN '")
        << bad.errorOutput;
    EXPECT_FALSE(fs::exists(at("EPSON.DVR")));
  }
}

TEST_F(CommandLine, TestGivesOneVerdictPerLibrary) {
  epsonAndHplj().writeTo(at("GOOD.LBR"));
  LibraryBuilder()
      .entryCount(3)
      .entry({.name = "A/B", .bodyOffset = 164, .driverLength = 100})
      .entry({.name = "OK", .bodyOffset = -1, .driverLength = 64})
      .writeTo(at("CUT.LBR"));
  const RunResult result = cli({"-t", "GOOD.LBR", "CUT.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output,
            "GOOD.LBR: OK, 2 drivers\n"
            "CUT.LBR: not a driver library, or cut short\n"
            "2 libraries: 1 OK, 1 failed\n");
  EXPECT_EQ(result.errorOutput,
            "drvlib: CUT.LBR: not a driver library, or cut short: its header "
            "gives 3 entries, a directory of 244 bytes, and the file holds "
            "164 bytes\n"
            "drvlib: CUT.LBR: entry 3 lies past the end of the file\n");
  EXPECT_EQ(cli({"--test", "GOOD.LBR"}).exitStatus, 0);
  // --force reads it as the dialogue would: its entries are judged too.
  const RunResult forced = cli({"-t", "--force", "CUT.LBR"});
  EXPECT_EQ(forced.exitStatus, 1);
  EXPECT_EQ(forced.output, "CUT.LBR: not a driver library, or cut short\n");
  EXPECT_EQ(forced.errorOutput.substr(result.errorOutput.find('\n') + 1),
            "drvlib: CUT.LBR: entry 3 lies past the end of the file\n"
            "drvlib: CUT.LBR: entry 1 (A/B): the body runs past the end of "
            "the file: 0 of 36 bytes are there; the name \"A/B\" is refused "
            "as a file name\n"
            "drvlib: CUT.LBR: entry 2 (OK): the body offset -1 is negative\n");
}

TEST_F(CommandLine, JsonIsOneLinePerLibrary) {
  epsonAndHplj().writeTo(at("A.LBR"));
  LibraryBuilder().writeTo(at("EMPTY.LBR"));
  const RunResult result = cli({"-j", "A.LBR", "EMPTY.LBR"});
  EXPECT_EQ(result.exitStatus, 0);
  const std::size_t firstEnd = result.output.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_EQ(result.output.substr(0, 73),
            "{\"library\":\"A.LBR\",\"entryCount\":2,\"headerWord0\":\"0000\","
            "\"entries\":[{\"numbe");
  EXPECT_NE(
      result.output.find("\"storedLongText\":\"Epson FX-80\xC2\xA7text\""),
      std::string::npos);
  EXPECT_EQ(result.output.substr(firstEnd + 1),
            "{\"library\":\"EMPTY.LBR\",\"entryCount\":0,\"headerWord0\":"
            "\"0000\",\"entries\":[]}\n");
}

TEST_F(CommandLine, NoOutputIsALibraryOfTheRun) {
  epsonAndHplj().writeTo(at("A.LBR"));
  epsonAndHplj().writeTo(at("B.LBR"));
  const std::string before = *fileBytes(at("B.LBR"));
  // The listing would empty the second library before it is read: refused
  // before anything is written, the first library's listing included.
  const RunResult result = cli({"-o", "./B.LBR", "A.LBR", "B.LBR"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput,
            "drvlib: ./B.LBR: is also the library (B.LBR)\n");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(fileBytes(at("B.LBR")), before);
}

TEST_F(CommandLine, AFullDiskNamesTheFileAndTheHostsCause) {
  LibraryBuilder builder;
  for (int i = 0; i < 40; ++i) {
    builder.entry({.name = "N" + std::to_string(i),
                   .bodyOffset = 4 + 80 * 40,
                   .longText = "x"});
  }
  builder.writeTo(at("BIG.LBR"));
  const RunResult result =
      cli({"-o", "REP.LST", "BIG.LBR"}, {.fileSizeLimit = 1024});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput.substr(0, 17), "drvlib: REP.LST: ");
  EXPECT_EQ(fileBytes(at("REP.LST"))->size(), 1024U);
}

TEST_F(CommandLine, AClosedStandardOutputIsReportedAndNeverAFile) {
  epsonAndHplj().writeTo(at("A.LBR"));
  epsonAndHplj().writeTo(at("B.LBR"));
  const std::string directory = dir().string();
  // The listing goes to a standard output that is closed; the files the run
  // opens must not take its number and receive the listing.
  const testkit::ChildOutcome outcome = testkit::runInChild([&](int report) {
    if (::chdir(directory.c_str()) != 0) return 126;
    if (::dup2(report, STDERR_FILENO) < 0) return 126;
    ::close(STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>(DRVLIB_BINARY),
                          const_cast<char*>("-xc"), const_cast<char*>("A.LBR"),
                          const_cast<char*>("B.LBR"), nullptr};
    ::execv(DRVLIB_BINARY, argv);
    return 127;
  });
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.report, "drvlib: standard output: Bad file descriptor\n");
  EXPECT_EQ(fileBytes(at("EPSON.DVR"))->size(), 74U);
  EXPECT_EQ(fileBytes(at("EPSON.COD")), "0123456789");
}

// --- Breaks at the terminal ----------------------------------------------

// Long enough to be broken off: thousands of entries, each a file of its
// own.
void writeLongRun(const fs::path& path) {
  LibraryBuilder builder;
  for (int i = 0; i < 8000; ++i) {
    builder.entry({.name = "N" + std::to_string(i),
                   .bodyOffset = 4 + 80 * 8000,
                   .driverLength = 64 + 1000});
  }
  builder.body(std::string(1000, 'b'));
  builder.writeTo(path);
}

struct BreakRow {
  const char* name;
  int signalNumber;  // 0: Ctrl+C typed at the terminal
  friend void PrintTo(const BreakRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class CommandLineBreak : public DrvlibTest,
                         public ::testing::WithParamInterface<BreakRow> {};

TEST_P(CommandLineBreak, EndsWithStatus130AndLeavesTheTerminalAlone) {
  writeLongRun(at("LONG.LBR"));
  PtyDriver driver(dir(), {.arguments = {"-x", "-c", "-d", "out", "LONG.LBR"}});
  ASSERT_TRUE(driver.waitUntil([&] { return fs::exists(at("out/N0.COD")); }));
  // The terminal stays as the shell gave it: no raw mode for the keys.
  EXPECT_FALSE(driver.keyMode());
  if (GetParam().signalNumber == 0) {
    driver.sendKeys("\x03");
  } else {
    driver.signal(GetParam().signalNumber);
  }
  EXPECT_EQ(driver.waitForExit(), 130);
  EXPECT_EQ(driver.settingsNow(), driver.settingsBefore());
  // No key prompt, no report: a break is no problem of a file.
  EXPECT_EQ(driver.screen().find("Hit any key"), std::string::npos);
  EXPECT_EQ(driver.errorOutput(), "");
}

TEST_F(CommandLine, ABreakEndsARunBlockedInAnOpening) {
  // A FIFO with no writer: opening it for reading waits for one.
  ASSERT_EQ(::mkfifo(at("WAIT.LBR").c_str(), 0600), 0);
  PtyDriver driver(dir(), {.arguments = {"WAIT.LBR"}});
  // The signal comes once the handlers are in and the open waits.
  ASSERT_TRUE(driver.waitUntil([&] {
    return catchesSignal(driver.pid(), SIGTERM) &&
           blockedCall(driver.pid()) == SYS_openat;
  }));
  driver.signal(SIGTERM);
  EXPECT_EQ(driver.waitForExit(std::chrono::milliseconds(5000)), 130);
  EXPECT_EQ(driver.errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, CommandLineBreak,
                         ::testing::Values(BreakRow{"CtrlC", 0},
                                           BreakRow{"Sigint", SIGINT},
                                           BreakRow{"Sigterm", SIGTERM},
                                           BreakRow{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<BreakRow>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace drvlib::testkit
