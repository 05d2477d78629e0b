// What the command line's outputs may and may not do to the files they
// reach: the library is never one of them, by any name or link; and a link
// whose target does not exist is followed, its target created.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/epson_library.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using Answers = std::vector<std::string>;

// --- The library is never an output ------------------------------------------

// The dialogue's refusals of the library as an output are cases of every
// host (tests/whole/); the command line's, through symbolic links, are
// POSIX's.
class LibraryNeverAnOutput : public DrvlibTest {};

// The command line holds to the same rule for each of its outputs, in its
// own words: a listing is refused before anything is written, a driver file
// that is the library's hard link at its own file; a symbolic link in DIR is
// replaced by the file, never followed.
TEST_F(LibraryNeverAnOutput, TheCommandLineRefusesEveryOutputThatIsALibrary) {
  const std::string library = epsonLibrary();
  writeFileBytes(at("LIB.LBR"), library);
  fs::create_directory(at("out"));
  fs::create_hard_link(at("LIB.LBR"), at("out/EPSON.DVR"));
  fs::create_symlink("../LIB.LBR", at("out/EPSON.COD"));
  fs::create_symlink("LIB.LBR", at("list.txt"));
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string errorOutput;
  };
  const std::vector<Row> rows = {
      {{"-o", "list.txt", "LIB.LBR"},
       2,
       "drvlib: list.txt: is also the library (LIB.LBR)\n"},
      {{"--comma", "LIB.LBR", "LIB.LBR"},
       2,
       "drvlib: LIB.LBR: is also the library (LIB.LBR)\n"},
      {{"--debug", "./out/../LIB.LBR", "LIB.LBR"},
       2,
       "drvlib: ./out/../LIB.LBR: is also the library (LIB.LBR)\n"},
      {{"-q", "-x", "-d", "out", "LIB.LBR"},
       1,
       "drvlib: out/EPSON.DVR: is a library being read; not overwritten\n"},
      {{"-q", "-c", "-d", "out", "LIB.LBR"}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[1]);
    const RunResult result =
        runDrvlib(dir(), "", RunOptions{.arguments = row.arguments});
    EXPECT_EQ(result.exitStatus, row.status);
    EXPECT_EQ(result.errorOutput, row.errorOutput);
    EXPECT_EQ(fileBytes(at("LIB.LBR")), library);
  }
  EXPECT_FALSE(fs::is_symlink(at("out/EPSON.COD")));
  EXPECT_EQ(fileBytes(at("out/EPSON.COD")), "0123456789abcdefghij");
}

// --- A link whose target does not exist --------------------------------------

// The directory shows the link's name, but no file opens under it: binary
// access follows the link and creates the file it names, as output access
// does and as for a name that is not there at all.
TEST_F(DrvlibTest, BinaryAccessCreatesTheTargetOfADanglingLink) {
  struct Row {
    const char* name;
    const char* link;
    const char* target;  // as the link holds it
    const char* created;
    Answers answers;
    std::string createdBytes;
    std::string screen;
  };
  const std::string library = epsonLibrary();
  const Row rows[] = {
      {"DriverFile", "r200/EPSON.DVR", "../NEW.BIN", "NEW.BIN",
       Answers{"r200", "drivers", "", "y", "n", "n", "n"},
       library.substr(4 + 16, 64) + "0123456789abcdefghij",
       "  1  drivers in the library DRIVERS.LBR\r\n"},
      {"Library", "NEW.LBR", "NEWLIB", "NEWLIB",
       Answers{"r200", "new", "", "n", "n", "n", "n"}, "",
       "  0  drivers in the library NEW.LBR\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(at("r200"));
    fs::create_directory(at("r200"));
    writeFileBytes(at("DRIVERS.LBR"), library);
    fs::remove(at(row.link));
    fs::remove(at(row.created));
    fs::create_symlink(row.target, at(row.link));

    const RunResult result = run(answerLines(row.answers));

    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(row.screen), std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_symlink(at(row.link)));
    EXPECT_EQ(fileBytes(at(row.created)), row.createdBytes);
  }
}

}  // namespace
}  // namespace drvlib::testkit
