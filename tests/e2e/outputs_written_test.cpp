// What a run leaves in the files it writes: an unpacked file holds exactly
// what the run wrote however the run ends, a refusal is reported as the
// first one that happened, and a directory that cannot be listed is never
// taken as empty.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "failure/failure.hpp"
#include "support/child_process.hpp"
#include "support/epson_library.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"
#include "support/sanitizers.hpp"
#include "support/shell_child.hpp"
#include "support/step_locations.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using Answers = std::vector<std::string>;
using testkit::locationOf;
using testkit::rowName;

// --- An unpacked file holds what this run wrote, however the run ends --------

// EPSON's driver file exists from an earlier run, longer than anything
// written now.
class UnpackedFileEnding : public DrvlibTest {
 protected:
  void SetUp() override {
    DrvlibTest::SetUp();
    fs::create_directory(at("r200"));
    writeFileBytes(at("r200/EPSON.DVR"), std::string(5000, '#'));
  }
};

TEST_F(UnpackedFileEnding, AFailureMidFileLeavesOnlyTheHeader) {
  // A driver length of 63: the header is written, then the body's read is
  // "Illegal function call"; the end of the run closes the file.
  LibraryBuilder builder;
  builder.entry({.name = "EPSON", .bodyOffset = 84, .driverLength = 63})
      .body(std::string(100, 'b'));
  writeFileBytes(at("DRIVERS.LBR"), builder.bytes());

  const RunResult result =
      run(answerLines({"r200", "drivers", "rep", "y", "n", "n", "n"}));

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(reportLocations(result.output),
            std::vector<std::string>{locationOf(Step::kReadDriverBody)});
  const std::string header = builder.bytes().substr(4 + 16, 64);
  EXPECT_EQ(fileBytes(at("r200/EPSON.DVR")), header);
}

// A break (SIGINT) or a termination signal arrives while the driver file is
// being written: strace holds its one write (header and body together) back
// long enough for the signal to land during it. The write completes, the run
// ends at the next step, and the older, longer file keeps no tail. (A shell
// starts a job with & with SIGINT ignored, which drvlib keeps: env gives the
// job the default back.)
struct SignalEndingRow {
  const char* name;
  int signalNumber;
  friend void PrintTo(const SignalEndingRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class UnpackedFileSignalEnding
    : public UnpackedFileEnding,
      public ::testing::WithParamInterface<SignalEndingRow> {};

TEST_P(UnpackedFileSignalEnding, LeavesWhatWasWrittenAndNoMore) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "the leak checker ends a traced process with a failure";
  }
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or may not trace here";
  }
  writeFileBytes(at("DRIVERS.LBR"), epsonLibrary());
  writeFileBytes(at("answers"),
                 answerLines({"r200", "drivers", "rep", "y", "n", "n", "n"}));
  // The run held back in the driver file's one write (header and body
  // together): the signal goes in then (a bounded wait of 20 s at most).
  const std::string held =
      "grep -q '^" + std::to_string(SYS_pwritev) + " ' /proc/$run/syscall";
  const std::string command =
      "cd '" + dir().string() +
      "' && { env --default-signal=INT setsid strace -f -o /dev/null "
      "-e inject=pwritev:delay_enter=3s:when=1 '" +
      DRVLIB_BINARY +
      "' < answers > transcript 2>/dev/null & tracer=$!; n=0; "
      "until run=$(pgrep -P $tracer) && " +
      held +
      " 2>/dev/null || [ $n -ge 2000 ]; do sleep 0.01; n=$((n+1)); done; "
      "kill -" +
      std::to_string(GetParam().signalNumber) +
      " $run; wait $tracer; echo $? > status; }";
  ASSERT_EQ(std::system(command.c_str()), 0);

  EXPECT_EQ(fileBytes(at("status")), "130\n");
  const std::string entry =
      epsonLibrary().substr(4 + 16, 64) + "0123456789abcdefghij";
  EXPECT_EQ(fileBytes(at("r200/EPSON.DVR")), entry);
}

INSTANTIATE_TEST_SUITE_P(E2e, UnpackedFileSignalEnding,
                         ::testing::Values(SignalEndingRow{"Break", SIGINT},
                                           SignalEndingRow{"Terminate",
                                                           SIGTERM}),
                         rowName<SignalEndingRow>);

// --- The first refusal is the one reported ----------------------------------

// A driver file that a running program executes can be opened for reading
// only (ETXTBSY for the rest): its header write is refused for the busy file,
// "Permission denied", and the file stays as it was.
TEST_F(UnpackedFileEnding, ABusyFileIsReportedAsTheRefusedWriteAccess) {
  fs::copy_file("/bin/sleep", at("r200/EPSON.DVR"),
                fs::copy_options::overwrite_existing);
  const std::string program = fileBytes(at("r200/EPSON.DVR")).value_or("");
  testkit::ShellChild running(dir(), "exec r200/EPSON.DVR 30");
  // Until the program runs, the file is not busy.
  ASSERT_TRUE(testkit::waitFor([&] {
    const int fd = ::open(at("r200/EPSON.DVR").c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno == ETXTBSY;
  })) << "the program never ran";
  writeFileBytes(at("DRIVERS.LBR"), epsonLibrary());

  const RunResult result =
      run(answerLines({"r200", "drivers", "rep", "y", "n", "n", "n"}));

  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.output.find("Permission denied"), std::string::npos)
      << result.output;
  EXPECT_EQ(reportLocations(result.output),
            std::vector<std::string>{locationOf(Step::kWriteDriverHeader)});
  EXPECT_EQ(fileBytes(at("r200/EPSON.DVR")), program);
}

// --- A directory that cannot be listed --------------------------------------

// Drive C: and R200 may be searched and written by the ordinary user who
// runs drvlib, but not listed: a name in them is found only as it stands.
struct UnlistedRow {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  Answers answers;
  std::string message;  // empty: the run ends normally
  Step step;
  std::vector<std::string> tree;
  friend void PrintTo(const UnlistedRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class UnlistedDirectory : public DrvlibTest,
                          public ::testing::WithParamInterface<UnlistedRow> {};

TEST_P(UnlistedDirectory, IsNeverTakenAsEmpty) {
  const UnlistedRow& row = GetParam();
  fs::create_directory(at("R200"));
  for (const auto& [name, bytes] : row.files) {
    fs::create_directories(at(name).parent_path());
    writeFileBytes(at(name), bytes);
  }
  if (::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    for (const auto& item : fs::recursive_directory_iterator(dir())) {
      ASSERT_EQ(::lchown(item.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(dir().c_str(), kNobody, kNobody), 0);
  }
  fs::permissions(at("R200"), fs::perms::owner_write | fs::perms::owner_exec);
  fs::permissions(dir(), fs::perms::owner_write | fs::perms::owner_exec);

  const RunResult result =
      run(answerLines(row.answers), RunOptions{.ordinaryUser = true});

  fs::permissions(dir(), fs::perms::owner_all);
  fs::permissions(at("R200"), fs::perms::owner_all);
  if (row.message.empty()) {
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(reportLocations(result.output), std::vector<std::string>{});
  } else {
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find(row.message), std::string::npos)
        << result.output;
    EXPECT_EQ(reportLocations(result.output),
              std::vector<std::string>{locationOf(row.step)});
  }
  std::vector<std::string> names = tree();
  std::erase(names, std::string("DRIVERS.LBR"));
  EXPECT_EQ(names, row.tree);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, UnlistedDirectory,
    ::testing::Values(
        // The library in another case cannot be told apart from none: no
        // second, empty DRIVERS.LBR beside it.
        UnlistedRow{"LibraryInAnotherCase",
                    {{"drivers.lbr", epsonLibrary()}},
                    {"r200", "drivers", "", "n", "n", "n", "n"},
                    "Path/File access error",
                    Step::kOpenLibrary,
                    {"R200/", "drivers.lbr"}},
        UnlistedRow{"ListingInAnotherCase",
                    {{"DRIVERS.LBR", epsonLibrary()}, {"rep.lst", "old"}},
                    {"r200", "drivers", "rep", "n", "n", "n", "n"},
                    "Path/File access error",
                    Step::kOpenListing,
                    {"R200/", "rep.lst"}},
        UnlistedRow{
            "DriverFileInAnotherCase",
            {{"DRIVERS.LBR", epsonLibrary()}, {"R200/epson.dvr", "old"}},
            {"r200", "drivers", "", "y", "n", "n", "n"},
            "Path/File access error",
            Step::kOpenDriverFile,
            {"R200/", "R200/epson.dvr"}},
        UnlistedRow{"TargetDirectoryInAnotherCase",
                    {{"DRIVERS.LBR", epsonLibrary()}, {"r2xx/KEEP", ""}},
                    {"r2xx", "drivers", "", "y", "n", "n", "n"},
                    "Path/File access error",
                    Step::kOpenDriverFile,
                    {"R200/", "r2xx/", "r2xx/KEEP"}},
        // Names as they stand are found and used.
        UnlistedRow{"ExactNamesAreUsed",
                    {{"DRIVERS.LBR", epsonLibrary()},
                     {"REP.LST", "old"},
                     {"R200/EPSON.DVR", "old"}},
                    {"r200", "drivers", "rep", "y", "n", "n", "n"},
                    "",
                    Step::kNone,
                    {"R200/", "R200/EPSON.DVR", "REP.LST"}}),
    rowName<UnlistedRow>);

}  // namespace
}  // namespace drvlib::testkit
