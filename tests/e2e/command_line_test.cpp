// The command-line face end to end where POSIX has more to say: a full disk,
// a closed standard output, a break at the terminal (status 130). The
// options' runs that every host shares are in tests/whole/.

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
