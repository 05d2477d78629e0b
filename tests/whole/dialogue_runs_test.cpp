// The dialogue's runs, against every build (tests/support/whole_run.hpp):
// the transcript, the listings and the unpacked files byte for byte, the
// listing on the screen, the null device, and a directory in a listing's
// place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dialogue_text.hpp"
#include "support/temp_dir.hpp"
#include "support/whole_run.hpp"
#include "whole/one_driver.hpp"

namespace drvlib::testkit {
namespace {

using DialogueRun = TempDirTest;

TEST_F(DialogueRun, WritesEveryListingAndFileByteForByte) {
  const Answers everything{"r200", "drivers", "rep", "y", "y", "y", "y"};
  const std::string library = oneDriver().bytes();
  put("DRIVERS.LBR", library);
  // The target directory is found whatever its case; an older, longer
  // driver file keeps no tail.
  std::filesystem::create_directory(at("r200"));
  put("r200/EPSON.DVR", std::string(1000, 'x'));

  const WholeRun run = runWhole(dir(), lines(everything));

  EXPECT_EQ(run.output, transcript(everything));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(get("REP.LST"), kCountLine + kEntryLine + "\r\n");
  EXPECT_EQ(get("REP.DTA"), kCommaLine);
  EXPECT_EQ(get("REP.DBG"), kDebugLine);
  // The driver file: the entry's bytes 16..79, then the body.
  EXPECT_EQ(get("r200/EPSON.DVR"), library.substr(4 + 16, 64) + "BODY!");
  EXPECT_EQ(get("r200/EPSON.COD"), "BODY!");
  EXPECT_EQ(get("DRIVERS.LBR"), library);
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "DRIVERS.LBR", "REP.DBG", "REP.DTA", "REP.LST", "r200/",
                        "r200/EPSON.COD", "r200/EPSON.DVR"}));
}

TEST_F(DialogueRun, ListsOnTheScreenWhichIsStandardOutputWithoutAConsole) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const Answers answers{"r200", "drivers", "", "n", "n", "y", "y"};

  const WholeRun run = runWhole(dir(), lines(answers));

  EXPECT_EQ(run.output, transcript(answers) + kCountLine + kEntryLine +
                            kCommaLine + kDebugLine + "\r\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(tree(), std::vector<std::string>{"DRIVERS.LBR"});
}

TEST_F(DialogueRun, NulDiscardsTheListing) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const Answers answers{"r200", "drivers", "nul", "n", "n", "n", "n"};

  const WholeRun run = runWhole(dir(), lines(answers));

  EXPECT_EQ(run.output, transcript(answers));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(tree(), std::vector<std::string>{"DRIVERS.LBR"});
}

TEST_F(DialogueRun, DirectoryAsListingIsPathFileAccessError) {
  put("DRIVERS.LBR", oneDriver().bytes());
  std::filesystem::create_directory(at("REP.LST"));
  const Answers answers{"r200", "drivers", "rep", "n", "n", "n", "n"};

  const WholeRun run = runWhole(dir(), lines(answers));

  EXPECT_EQ(run.output,
            transcript(answers) + report("Path/File access error", "0003"));
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
}  // namespace drvlib::testkit
