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
