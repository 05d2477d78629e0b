// The command line under hostile paths: no two outputs of a call are one
// file, standard output and standard error are never a library, every
// library is opened before the first output, and a library may be a pipe.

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
  const std::string pwd = dir().string();
  struct Row {
    std::string script;
    std::string errorOutput;
  };
  const std::vector<Row> rows = {
      {"\"$D\" -o L --comma=./L R.LBR",
       "drvlib: L: is also the comma-delimited listing (./L)\n"},
      {"\"$D\" -o L --comma=" + pwd + "/L R.LBR",
       "drvlib: L: is also the comma-delimited listing (" + pwd + "/L)\n"},
      {"\"$D\" -o L --debug=./L R.LBR",
       "drvlib: L: is also the debug listing (./L)\n"},
      {"\"$D\" --comma=SYM --debug=L R.LBR",
       "drvlib: SYM: is also the debug listing (L)\n"},
      {"\"$D\" -o HARD --comma=L R.LBR",
       "drvlib: HARD: is also the comma-delimited listing (L)\n"},
      {"\"$D\" -o /dev/stdout --comma=- R.LBR > L",
       "drvlib: /dev/stdout: is also the comma-delimited listing (standard "
       "output)\n"},
      {"\"$D\" -o L --comma=- R.LBR 1<>L",
       "drvlib: L: is also the comma-delimited listing (standard output)\n"},
      {"\"$D\" --debug=./L R.LBR >> L",
       "drvlib: standard output: is also the debug listing (./L)\n"},
  };
  for (const bool exists : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.script + (exists ? " (L exists)" : ""));
      fs::remove(at("L"));
      fs::remove(at("SYM"));
      fs::remove(at("HARD"));
      const bool needsL = exists ||
                          row.script.find("SYM") != std::string::npos ||
                          row.script.find("HARD") != std::string::npos ||
                          row.script.find("> L") != std::string::npos ||
                          row.script.find("<>L") != std::string::npos;
      if (needsL) put("L", "old");
      fs::create_symlink("L", at("SYM"));
      if (needsL) fs::create_hard_link(at("L"), at("HARD"));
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

// That one file is left out with its report; every other file is written
// and the listing is whole.
TEST_F(WholeFiles, ADriverFileThatIsAListingIsRefusedAtThatFile) {
  put("R.LBR", twoDrivers());
  const RunResult reference = cli({"-q", "-x", "-c", "-d", "ref", "R.LBR"});
  ASSERT_EQ(reference.exitStatus, 0);
  struct Row {
    std::vector<std::string> arguments;
    std::string listing;
    std::vector<std::string> written;
  };
  const std::vector<Row> rows = {
      {{"-o", "out/EPSON.DVR", "-x", "-d", "out", "R.LBR"},
       "out/EPSON.DVR",
       {"HPLJ.DVR"}},
      {{"-o", "out/epson.dvr", "-x", "-d", "out", "R.LBR"},
       "out/epson.dvr",
       {"HPLJ.DVR"}},
      {{"--comma=out/HPLJ.COD", "-q", "-x", "-c", "-d", "out", "R.LBR"},
       "out/HPLJ.COD",
       {"EPSON.DVR", "EPSON.COD", "HPLJ.DVR"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.listing);
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
    const RunResult result = cli(row.arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "drvlib: " + row.listing +
                                      ": is also the listing (" + row.listing +
                                      "); not overwritten\n");
    // The listing holds every line: a count line, two entries, the end.
    const std::string listing = fileBytes(at(row.listing)).value_or("");
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'),
              row.listing.ends_with(".COD") ? 2 : 4)
        << listing;
    for (const std::string& name : row.written) {
      EXPECT_EQ(fileBytes(at("out/" + name)), fileBytes(at("ref/" + name)))
          << name;
    }
  }
  // Standard output that is a file is an output of its own.
  const ShellResult result = shell("\"$D\" -x -d out R.LBR > out/HPLJ.DVR");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: out/HPLJ.DVR: is also standard output; not overwritten\n");
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR"))->substr(0, 34),
            "  2  drivers in the library R.LBR\n");
  EXPECT_EQ(fileBytes(at("out/EPSON.DVR")), fileBytes(at("ref/EPSON.DVR")));
}

// --- 2. Standard output and standard error are never a library ---------------

TEST_F(WholeFiles, StandardOutputOrErrorThatIsALibraryIsRefused) {
  const std::string library = twoDrivers();
  struct Row {
    const char* script;
    const char* errorOutput;
  };
  const Row rows[] = {
      {"\"$D\" R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -j R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -t R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -q --comma=- R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -q -o L R.LBR >> R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      // Standard error is the library: nothing can be said.
      {"\"$D\" -v -x R.LBR 2<>R.LBR", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    put("R.LBR", library);
    const ShellResult result = shell(row.script);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errorOutput, row.errorOutput);
    EXPECT_EQ(fileBytes(at("R.LBR")), library);
    EXPECT_FALSE(fs::exists(at("L")));
    EXPECT_FALSE(fs::exists(at("EPSON.DVR")));
  }
}

// --- 3. Libraries are opened before any output is written --------------------

TEST_F(WholeFiles, NoFileTheCallMadeIsReadAsALibrary) {
  put("TTTT.LBR", twoDrivers());
  RunResult result = cli({"-o", "NEW.LBR", "TTTT.LBR", "NEW.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: NEW.LBR: No such file or directory\n");
  // TTTT's listing alone: its count line, two entries, the empty line.
  const std::string listing = fileBytes(at("NEW.LBR")).value_or("");
  EXPECT_EQ(listing.substr(0, 36), "  2  drivers in the library TTTT.LBR");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4);

  result = cli({"-q", "-x", "-d", "o", "TTTT.LBR", "o/EPSON.DVR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: o/EPSON.DVR: No such file or directory\n");
  EXPECT_EQ(fileBytes(at("o/EPSON.DVR"))->size(), 74U);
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
