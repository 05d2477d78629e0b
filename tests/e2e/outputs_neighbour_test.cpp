// The command line beside a hostile neighbour: a dangling link is one more
// spelling of the file it would create, a library is compared as it was
// named (a FIFO or a device too), and standard error is an output of its
// own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/whole_files_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

// A link whose target is missing names the file that opening it creates:
// compared by that file's directory and name, through every link of the
// chain, before anything is written.
TEST_F(WholeFiles, ADanglingLinkIsOneSpellingOfTheFileItWouldCreate) {
  put("L", twoDrivers());
  fs::create_directory(at("sub"));
  fs::create_symlink("NEWF", at("DG"));
  fs::create_symlink("../sub/NEWF", at("sub/HOP"));
  fs::create_symlink("sub/HOP", at("CHAIN"));
  fs::create_symlink(at("NEWF"), at("ABS"));
  struct Row {
    std::vector<std::string> arguments;
    std::string errorOutput;
  };
  const std::vector<Row> rows = {
      {{"-o", "DG", "--comma=NEWF", "L"},
       "drvlib: DG: is also the comma-delimited listing (NEWF)\n"},
      {{"-q", "--debug=DG", "--comma=./NEWF", "L"},
       "drvlib: ./NEWF: is also the debug listing (DG)\n"},
      {{"-o", "sub/NEWF", "--debug", "CHAIN", "L"},
       "drvlib: sub/NEWF: is also the debug listing (CHAIN)\n"},
      {{"-o", "ABS", "--comma=DG", "L"},
       "drvlib: ABS: is also the comma-delimited listing (DG)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errorOutput);
    const RunResult result = cli(row.arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errorOutput, row.errorOutput);
    EXPECT_FALSE(fs::exists(at("NEWF")));
    EXPECT_FALSE(fs::exists(at("sub/NEWF")));
  }
  // Alone, the link is followed and its target created, as before.
  const RunResult alone = cli({"-o", "CHAIN", "L"});
  EXPECT_EQ(alone.exitStatus, 0) << alone.errorOutput;
  EXPECT_TRUE(fs::is_symlink(at("CHAIN")));
  EXPECT_EQ(fileBytes(at("sub/NEWF"))->substr(0, 29),
            "  2  drivers in the library L");
}

// A library that is no regular file is read from a copy, but an output
// that names it is the library all the same: refused, never opened for
// writing (a FIFO would wait for a reader for ever).
TEST_F(WholeFiles, AnOutputThatIsALibraryAsNamedIsRefused) {
  put("L", twoDrivers());
  ASSERT_EQ(::mkfifo(at("F").c_str(), 0600), 0);
  // timeout ends a run that waits; its status is then 124.
  ShellResult result = shell(
      "cat L > F & writer=$!; timeout 20 \"$D\" -o F F; echo $? > status; "
      "kill $writer 2>/dev/null; wait $writer");
  EXPECT_EQ(fileBytes(at("status")), "2\n");
  EXPECT_EQ(result.errorOutput, "drvlib: F: is also the library (F)\n");
  result = shell(
      "cat L > F & writer=$!; timeout 20 \"$D\" -q -x -d out --comma=./F L F; "
      "echo $? > status; kill $writer 2>/dev/null; wait $writer");
  EXPECT_EQ(fileBytes(at("status")), "2\n");
  EXPECT_EQ(result.errorOutput, "drvlib: ./F: is also the library (F)\n");
  EXPECT_FALSE(fs::exists(at("out")));
  // A character device, and standard input through its name.
  result = shell("\"$D\" --debug=/dev/null /dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errorOutput,
            "drvlib: /dev/null: is also the library (/dev/null)\n");
  result = shell("cat L | \"$D\" -o /dev/stdin -");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errorOutput,
            "drvlib: /dev/stdin: is also the library (-)\n");
  // The FIFO's name in DIR is not replaced by a driver file.
  fs::create_directory(at("out"));
  ASSERT_EQ(::mkfifo(at("out/EPSON.DVR").c_str(), 0600), 0);
  result = shell(
      "cat L > out/EPSON.DVR & timeout 20 \"$D\" -q -x -d out out/EPSON.DVR");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.errorOutput,
      "drvlib: out/EPSON.DVR: is a library being read; not overwritten\n");
  EXPECT_TRUE(fs::is_fifo(at("out/EPSON.DVR")));
  EXPECT_TRUE(fs::is_regular_file(at("out/HPLJ.DVR")));
}

// Standard error that is a regular file is an output too (the kit of every
// host has the plain forms): also by the name /dev/stderr. Standard output
// may share it.
TEST_F(WholeFiles, StandardErrorIsAnOutputToo) {
  put("L", twoDrivers());
  const ShellResult refused = shell("\"$D\" -q --debug=/dev/stderr L 2> X");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(fileBytes(at("X")),
            "drvlib: /dev/stderr: is also standard error\n");
  // One log for both streams is no clash.
  const ShellResult shared = shell("\"$D\" L nothere.lbr > log 2>&1");
  EXPECT_EQ(shared.status, 1);
  const std::string log = fileBytes(at("log")).value_or("");
  EXPECT_EQ(log.substr(0, 29), "  2  drivers in the library L");
  EXPECT_NE(log.find("drvlib: nothere.lbr: No such file or directory\n"),
            std::string::npos);
}

}  // namespace
}  // namespace drvlib::testkit
