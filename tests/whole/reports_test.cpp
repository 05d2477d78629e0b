// The command line's reports on every host: a name with control bytes is
// quoted in every form of report, standard error that is a file is an
// output like the others, and a write cut short by a file-size limit names
// the cause the host gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

using EveryHostReports = EveryHost;

// Every form of report that names a file, a directory or an argument, fed
// a name with an escape sequence and a line end: each is quoted, and no
// control byte but the line's own end reaches standard error. Windows
// holds no file of such a name and refuses to look one up: there only the
// rows that never ask the host about it run.
TEST_F(EveryHostReports, EveryReportQuotesAHostileName) {
  const std::string name = "\x1b[1mL\nx";
  const std::string shown = "$'\\033''[1mL'$'\\n''x'";
  // The quoted name without its closing quote, for a path inside it.
  const std::string open = shown.substr(0, shown.size() - 1);
  LibraryBuilder same;
  same.entry({.name = "A", .bodyOffset = 164, .driverLength = 65});
  same.entry({.name = "a", .bodyOffset = 165, .driverLength = 65});
  same.body("12");
  same.writeTo(at("S.LBR"));
  LibraryBuilder cut;
  cut.entry({.name = "T", .bodyOffset = 84, .driverLength = 74});
  cut.body("abc");
  cut.writeTo(at("C.LBR"));
  put("L", twoDrivers());
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string errorOutput;
    bool asksTheHost;  // the name is looked up or made
  };
  const std::string usage = "\nTry 'drvlib --help' for more information.\n";
  const std::vector<Row> rows = {
      {{"-q", "-c", "-d", name, "S.LBR"},
       1,
       "drvlib: " + open +
           "/A.COD': entry 2 (a) replaces the file of entry 1 (A)\n",
       true},
      {{"-q", "-c", "-n", "-d", name, "S.LBR"},
       1,
       "drvlib: " + open +
           "/A.COD': entry 2 (a) not written: the file of entry 1 (A) is "
           "kept\n",
       true},
      {{"-q", "-c", "-d", name, "C.LBR"},
       1,
       "drvlib: C.LBR: entry 1 (T): the body runs past the end of the file: "
       "3 of 10 bytes are there; " +
           open + "/T.COD' written short\n",
       true},
      {{"-o", name, "--comma=" + name, "L"},
       2,
       "drvlib: options -o and --comma name the same file " + shown + usage,
       false},
      {{"--" + name, "L"},
       2,
       "drvlib: unrecognized option '--'" + shown + usage,
       false},
      {{"-\x1b", "L"}, 2, "drvlib: invalid option -- $'\\033'" + usage, false},
      {{"-e", name + "[", "L"},
       2,
       "drvlib: malformed PATTERN " + open + "[': a '[' is never closed" +
           usage,
       false},
      {{"-o", name, "--comma=./" + name, "L"},
       2,
       "drvlib: " + shown + ": is also the comma-delimited listing ('./'" +
           shown + ")\n",
       true},
      {{"-o", name + "/HPLJ.DVR", "-x", "-d", name, "L"},
       1,
       "drvlib: " + open + "/HPLJ.DVR': is also the listing (" + open +
           "/HPLJ.DVR'); not overwritten\n",
       true},
      {{"-q", "-e", "\x1bQ\nx", "L"},
       1,
       "drvlib: no entry matches $'\\033''Q'$'\\n''x'\n",
       false},
  };
  const bool namesMade = currentHost() != Host::kWindows;
  for (const Row& row : rows) {
    if (row.asksTheHost && !namesMade) continue;
    SCOPED_TRACE(row.errorOutput);
    const RunResult result = cli(row.arguments);
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.errorOutput, hostLines(row.errorOutput));
  }
  if (namesMade) {
    EXPECT_EQ(fileBytes(at(name + "/A.COD")), "2");
  }
}

// Standard error that is a regular file is an output too: no named output
// and no driver file may be it.
TEST_F(EveryHostReports, StandardErrorIsAnOutputToo) {
  put("L", twoDrivers());
  struct Row {
    std::vector<std::string> arguments;
    std::string errorFile;
    bool append;
    int status;
    std::string errorOutput;  // what the file of standard error holds
  };
  const std::vector<Row> rows = {
      {{"-o", "X", "nothere.lbr", "L"},
       "X",
       false,
       2,
       "drvlib: X: is also standard error\n"},
      {{"-q", "--comma=./X", "L"},
       "X",
       true,
       2,
       "drvlib: ./X: is also standard error\n"},
      {{"-q", "-x", "-d", ".", "L"},
       "HPLJ.DVR",
       false,
       1,
       "drvlib: ./HPLJ.DVR: is also standard error; not overwritten\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errorOutput);
    fs::remove(at(row.errorFile));
    const RunResult result = cli(
        row.arguments, {.errorFile = at(row.errorFile), .append = row.append});
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(fileBytes(at(row.errorFile)), hostLines(row.errorOutput));
  }
  EXPECT_EQ(fileBytes(at("EPSON.DVR"))->size(), 74U);
}

// A driver file's one write meets a file-size limit part way: it is taken
// up again where it stopped, so the report gives the host's own cause, not
// a full disk; the name keeps what it held, and no temporary file is left.
TEST_F(EveryHostReports, AFileSizeLimitIsReportedAsSuch) {
  if (currentHost() == Host::kWindows) {
    GTEST_SKIP() << "Windows sets no file-size limit on a process";
  }
  put("R.LBR", manyDrivers(1, 8000, 'n'));
  const RunResult result =
      cli({"-x", "-q", "-d", "fz", "R.LBR"}, {.fileSizeLimit = 4096});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: fz/N0.DVR: File too large\n");
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(at("fz"))) {
    left.push_back(item.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace drvlib::testkit
