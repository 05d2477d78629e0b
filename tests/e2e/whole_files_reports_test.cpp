// The command line's reports: every report names its file, in a form a
// terminal can show, also when no descriptor is left to open it, and a
// path too long for the host is refused before anything is made.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/whole_files_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

// --- 6. Every report names its file, in a form a terminal can show
// ------------

TEST_F(WholeFiles, AnEmptyNameIsAUsageErrorNamingTheOption) {
  put("R.LBR", twoDrivers());
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-x", "-d", "", "R.LBR"}, "drvlib: option -d needs a name, not ''"},
      {{"-o", "", "R.LBR"}, "drvlib: option -o needs a name, not ''"},
      {{"--comma=", "R.LBR"}, "drvlib: option --comma needs a name, not ''"},
      {{"--debug=", "R.LBR"}, "drvlib: option --debug needs a name, not ''"},
      {{"R.LBR", ""}, "drvlib: a LIBRARY operand is empty"},
  };
  for (const auto& [arguments, line] : rows) {
    const RunResult result = cli(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errorOutput,
              line + "\nTry 'drvlib --help' for more information.\n");
  }
  EXPECT_EQ(tree(), std::vector<std::string>{"R.LBR"});
}

TEST_F(WholeFiles, NamesWithControlBytesAreQuotedInReportsAndVerdicts) {
  const std::string hostile = "a\x1b[31mb\nfake: OK.lbr";
  const std::string shown = "'a'$'\\033''[31mb'$'\\n''fake: OK.lbr'";
  RunResult result = cli({"-t", hostile});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: " + shown + ": No such file or directory\n");
  put(hostile, twoDrivers());
  result = cli({"-t", hostile});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, shown + ": OK, 2 drivers\n");
  // A name that is UTF-8 and printable stays as it is.
  put("caf\xC3\xA9.lbr", twoDrivers());
  EXPECT_EQ(cli({"-t", "caf\xC3\xA9.lbr"}).output,
            "caf\xC3\xA9.lbr: OK, 2 drivers\n");
  // -v names each file written on standard error, quoted the same way.
  result = cli({"-q", "-x", "-v", "-d", "o\x07", hostile});
  EXPECT_EQ(result.errorOutput,
            "'o'$'\\a''/EPSON.DVR'\n'o'$'\\a''/HPLJ.DVR'\n");
}

// Every form of report that names a file, a directory or an argument, fed
// a name with an escape sequence and a line end: each is quoted, and no
// control byte but the line's own end reaches standard error.
TEST_F(WholeFiles, EveryReportQuotesAHostileName) {
  const std::string name = "\x1b[1mL\nx";
  const std::string shown = "$'\\033''[1mL'$'\\n''x'";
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
  };
  const std::string usage = "\nTry 'drvlib --help' for more information.\n";
  const std::vector<Row> rows = {
      {{"-q", "-c", "-d", name, "S.LBR"},
       1,
       "drvlib: " + shown.substr(0, shown.size() - 1) +
           "/A.COD': entry 2 (a) replaces the file of entry 1 (A)\n"},
      {{"-q", "-c", "-n", "-d", name, "S.LBR"},
       1,
       "drvlib: " + shown.substr(0, shown.size() - 1) +
           "/A.COD': entry 2 (a) not written: the file of entry 1 (A) is "
           "kept\n"},
      {{"-q", "-c", "-d", name, "C.LBR"},
       1,
       "drvlib: C.LBR: entry 1 (T): the body runs past the end of the file: "
       "3 of 10 bytes are there; " +
           shown.substr(0, shown.size() - 1) + "/T.COD' written short\n"},
      {{"-o", name, "--comma=" + name, "L"},
       2,
       "drvlib: options -o and --comma name the same file " + shown + usage},
      {{"--" + name, "L"},
       2,
       "drvlib: unrecognized option '--'" + shown + usage},
      {{"-\x1b", "L"}, 2, "drvlib: invalid option -- $'\\033'" + usage},
      {{"-e", name + "[", "L"},
       2,
       "drvlib: malformed PATTERN " + shown.substr(0, shown.size() - 1) +
           "[': a '[' is never closed" + usage},
      {{"-o", name, "--comma=./" + name, "L"},
       2,
       "drvlib: " + shown + ": is also the comma-delimited listing ('./'" +
           shown + ")\n"},
      {{"-o", name + "/HPLJ.DVR", "-x", "-d", name, "L"},
       1,
       "drvlib: " + shown.substr(0, shown.size() - 1) +
           "/HPLJ.DVR': is also the listing (" +
           shown.substr(0, shown.size() - 1) +
           "/HPLJ.DVR'); not overwritten\n"},
      {{"-q", "-e", "\x1bQ\nx", "L"},
       1,
       "drvlib: no entry matches $'\\033''Q'$'\\n''x'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errorOutput);
    const RunResult result = cli(row.arguments);
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.errorOutput, row.errorOutput);
  }
  EXPECT_EQ(fileBytes(at(name + "/A.COD")), "2");
}

// With few descriptors left, whatever runs out first is named: the library,
// or the driver file whose directory could not be listed.
TEST_F(WholeFiles, EveryReportNamesItsFileAlsoWithoutDescriptors) {
  put("R.LBR", twoDrivers());
  int refused = 0;
  for (int limit = 4; limit <= 12; ++limit) {
    fs::remove_all(at("out"));
    const ShellResult result = shell("ulimit -n " + std::to_string(limit) +
                                     "; \"$D\" -x -q -d out R.LBR");
    if (result.errorOutput.empty()) continue;
    ++refused;
    EXPECT_EQ(result.errorOutput.find("drvlib: :"), std::string::npos)
        << limit << ": " << result.errorOutput;
  }
  EXPECT_GT(refused, 0);
}

TEST_F(WholeFiles, APathTooLongForTheHostIsRefusedBeforeAnythingIsMade) {
  put("R.LBR", twoDrivers());
  std::string deep;
  while (deep.size() < 5000) deep += "level/";
  RunResult result = cli({"-x", "-d", deep, "R.LBR"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput, "drvlib: " + deep + ": File name too long\n");
  const std::string longName(300, 'n');
  result = cli({"-o", "sub/" + longName, "R.LBR"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(tree(), std::vector<std::string>{"R.LBR"});
}

}  // namespace
}  // namespace drvlib::testkit
