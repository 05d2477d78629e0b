// The command line under hostile paths where POSIX has spellings of its own
// (a symbolic link, /dev/stdout) or more libraries than it keeps open, and a
// library that is a pipe. The cases every host
// shares are in tests/whole/.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/whole_files_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

// --- 1. No two outputs are one file ------------------------------------------

TEST_F(WholeFiles, TwoSpellingsOfOneOutputAreRefusedBeforeAnythingIsWritten) {
  put("R.LBR", twoDrivers());
  struct Row {
    std::string script;
    std::string errorOutput;
  };
  const std::vector<Row> rows = {
      {"\"$D\" --comma=SYM --debug=L R.LBR",
       "drvlib: SYM: is also the debug listing (L)\n"},
      {"\"$D\" -o /dev/stdout --comma=- R.LBR > L",
       "drvlib: /dev/stdout: is also the comma-delimited listing (standard "
       "output)\n"},
  };
  for (const bool exists : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.script + (exists ? " (L exists)" : ""));
      fs::remove(at("L"));
      fs::remove(at("SYM"));
      const bool needsL = exists ||
                          row.script.find("SYM") != std::string::npos ||
                          row.script.find("> L") != std::string::npos;
      if (needsL) put("L", "old");
      fs::create_symlink("L", at("SYM"));
      const ShellResult result = shell(row.script);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.errorOutput, row.errorOutput);
      // Nothing emptied, cut, written or made.
      if (needsL) {
        const bool emptiedByShell =
            row.script.find("R.LBR > L") != std::string::npos;
        EXPECT_EQ(fileBytes(at("L")), emptiedByShell ? "" : "old");
      } else {
        EXPECT_FALSE(fs::exists(at("L")));
      }
    }
  }
}

// Past the first few libraries, which keep their descriptor from the start,
// the others are settled as surely: reopened at their turn, or, in a call
// that creates no file, known by their identity.
TEST_F(WholeFiles, LibrariesPastTheFirstFewAreSettledAlike) {
  std::vector<std::string> libraries;
  for (int i = 0; i < 40; ++i) {
    libraries.push_back("L" + std::to_string(i) + ".LBR");
    put(libraries.back(), twoDrivers());
  }
  auto call = [&](std::vector<std::string> before, const std::string& last) {
    before.insert(before.end(), libraries.begin(), libraries.end());
    before.push_back(last);
    return cli(before);
  };
  RunResult result = call({"-o", "NEW.LBR"}, "NEW.LBR");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: NEW.LBR: No such file or directory\n");

  result = call({"-q", "-x", "-d", "o"}, "o/EPSON.DVR");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: o/EPSON.DVR: No such file or directory\n");

  fs::create_directories(at("D.LBR"));
  for (const std::string last : {"MISSING.LBR", "D.LBR"}) {
    result = call({"-t"}, last);
    EXPECT_EQ(result.exitStatus, 1) << last;
    // A verdict for each library, the last one's too, and the sum.
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 42)
        << last;
    EXPECT_NE(result.output.find("41 libraries: 40 OK, 1 failed\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.errorOutput.find(last), std::string::npos)
        << result.errorOutput;
  }
  // Standard output that is one of the later libraries is refused.
  std::string script = "\"$D\" -t";
  for (const std::string& library : libraries) script += " " + library;
  const ShellResult refused = shell(script + " 1<>L39.LBR");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.errorOutput,
            "drvlib: standard output: is also the library (L39.LBR)\n");
  EXPECT_EQ(fileBytes(at("L39.LBR")), twoDrivers());
}

// --- 7. A library that is a pipe
// ----------------------------------------------

TEST_F(WholeFiles, ALibraryMayBeStandardInputAPipeOrAFifo) {
  put("R.LBR", twoDrivers());
  const RunResult byName = cli({"-q", "-x", "-d", "byname", "R.LBR"});
  ASSERT_EQ(byName.exitStatus, 0);
  // "-" is standard input, a file or a pipe; /dev/stdin on a pipe too.
  for (const std::string script :
       {"\"$D\" -x -d out - < R.LBR > listing",
        "cat R.LBR | \"$D\" -x -d out - > listing",
        "cat R.LBR | \"$D\" -x -d out /dev/stdin > listing"}) {
    SCOPED_TRACE(script);
    fs::remove_all(at("out"));
    const ShellResult result = shell(script);
    EXPECT_EQ(result.status, 0) << result.errorOutput;
    EXPECT_EQ(fileBytes(at("out/EPSON.DVR")),
              fileBytes(at("byname/EPSON.DVR")));
    EXPECT_EQ(fileBytes(at("listing"))->substr(0, 28),
              "  2  drivers in the library ");
  }
  // A FIFO whose writer waits: it is let in once, reads to its end, and
  // the writer is never killed.
  ASSERT_EQ(::mkfifo(at("PIPE.LBR").c_str(), 0600), 0);
  const ShellResult fifo = shell(
      "cat R.LBR > PIPE.LBR & writer=$!; \"$D\" -t PIPE.LBR PIPE.LBR > "
      "verdict; echo $? > status; wait $writer; echo $? > writer");
  EXPECT_EQ(fileBytes(at("status")), "0\n") << fifo.errorOutput;
  EXPECT_EQ(fileBytes(at("writer")), "0\n");
  EXPECT_EQ(fileBytes(at("verdict")),
            "PIPE.LBR: OK, 2 drivers\nPIPE.LBR: OK, 2 drivers\n"
            "2 libraries: 2 OK, 0 failed\n");
}

}  // namespace
}  // namespace drvlib::testkit
