// Whole dialogue runs on every host, each in a fresh directory with its
// answers on redirected standard input: the transcript, the listings and
// extracted files byte for byte, the answers from a file or a pipe, and the
// run's end where it fails.
#include "run/dialogue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/dialogue_text.hpp"
#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"
#include "whole/one_driver.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

const Answers kEverything{"r200", "drivers", "rep", "y", "y", "y", "y"};
const Answers kToScreen{"r200", "drivers", "", "n", "n", "n", "n"};
const Answers kToFile{"r200", "drivers", "rep", "n", "n", "n", "n"};

using EveryHostDialogue = EveryHost;

TEST_F(EveryHostDialogue, WritesEveryListingAndFileByteForByte) {
  const std::string library = oneDriver().bytes();
  put("DRIVERS.LBR", library);
  // An older, longer driver file keeps no tail.
  put("r200/EPSON.DVR", std::string(1000, 'x'));

  const RunResult result = run(lines(kEverything));

  EXPECT_EQ(result.output, transcript(kEverything));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errorOutput, "");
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

TEST_F(EveryHostDialogue, ListsOnTheScreenWhichIsStandardOutput) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const Answers answers{"r200", "drivers", "", "n", "n", "y", "y"};

  const RunResult result = run(lines(answers));

  EXPECT_EQ(result.output, transcript(answers) + kCountLine + kEntryLine +
                               kCommaLine + kDebugLine + "\r\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(tree(), std::vector<std::string>{"DRIVERS.LBR"});
}

TEST_F(EveryHostDialogue, InputEndingEarlyIsReported) {
  put("DRIVERS.LBR", oneDriver().bytes());

  const RunResult result = run("r200\r\ndrivers");

  EXPECT_EQ(result.output, transcript({"r200"}) +
                               std::string(run::kQuestions[1]) +
                               report("Input past end of file", "0001"));
  EXPECT_EQ(result.exitStatus, 1);
}

TEST_F(EveryHostDialogue, BreakInTheAnswersEndsWithStatus130) {
  put("DRIVERS.LBR", oneDriver().bytes());

  const RunResult result = run("r200\r\ndri\x03");

  EXPECT_EQ(result.output,
            transcript({"r200"}) + std::string(run::kQuestions[1]) + "*Break*");
  EXPECT_EQ(result.exitStatus, 130);
}

TEST_F(EveryHostDialogue, NulDiscardsTheListing) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const Answers answers{"r200", "drivers", "nul", "n", "n", "n", "n"};

  const RunResult result = run(lines(answers));

  EXPECT_EQ(result.output, transcript(answers));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(tree(), std::vector<std::string>{"DRIVERS.LBR"});
}

TEST_F(EveryHostDialogue, AListingThatIsADirectoryCannotBeCreated) {
  put("DRIVERS.LBR", oneDriver().bytes());
  fs::create_directory(at("REP.LST"));
  const Answers answers = {"r200", "drivers", "rep", "n", "n", "y", "n"};

  const RunResult result = run(lines(answers));

  EXPECT_EQ(result.output,
            transcript(answers) + report("Path/File access error", "0003"));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_FALSE(fs::exists(at("REP.DTA")));  // never reached
  EXPECT_TRUE(fs::is_directory(at("REP.LST")));
}

TEST_F(EveryHostDialogue, ATargetSubdirectoryThatIsAFileIsNotFound) {
  put("DRIVERS.LBR", oneDriver().bytes());
  put("r200", "not a directory");
  const Answers answers = {"r200", "drivers", "", "y", "n", "n", "n"};

  const RunResult result = run(lines(answers));

  EXPECT_EQ(result.output, transcript(answers) + kCountLine +
                               report("Path not found", "000F"));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(get("r200"), "not a directory");
}

// A standard output whose reader is gone fails the listing on the screen as
// a device fault, status 1, and kills nothing; a listing in a file does not
// need standard output.
TEST_F(EveryHostDialogue, ALostStandardOutputFailsTheListingOnTheScreen) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const RunOptions lost{.standardOutput = StandardOutput::kReaderGone};

  const RunResult toScreen = run(lines(kToScreen), lost);
  const RunResult toFile = run(lines(kToFile), lost);

  EXPECT_EQ(toScreen.exitStatus, 1);
  EXPECT_EQ(toFile.exitStatus, 0);
  EXPECT_EQ(get("REP.LST"), kCountLine + kEntryLine + "\r\n");
  EXPECT_EQ(toScreen.errorOutput + toFile.errorOutput, "");
}

// Answer lines may end in CR LF or in LF alone, from a file or a pipe; a
// file is read no further than the last answer's line end, so that the
// next program finds the rest.
struct InputRow {
  const char* name;
  StandardInput kind;
  std::string lineEnd;
  friend void PrintTo(const InputRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueAnswerInput
    : public EveryHost,
      public ::testing::WithParamInterface<InputRow> {};

TEST_P(EveryHostDialogueAnswerInput, EachLineIsOneAnswer) {
  put("DRIVERS.LBR", oneDriver().bytes());
  const std::string input = lines(kToFile, GetParam().lineEnd);

  const RunResult result =
      run(input + "MORE", {.standardInput = GetParam().kind});

  EXPECT_EQ(result.output, transcript(kToFile));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(get("REP.LST"), kCountLine + kEntryLine + "\r\n");
  if (GetParam().kind == StandardInput::kFile) {
    EXPECT_EQ(result.inputUsed, static_cast<std::int64_t>(input.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueAnswerInput,
    ::testing::Values(InputRow{"FileCrLf", StandardInput::kFile, "\r\n"},
                      InputRow{"FileLf", StandardInput::kFile, "\n"},
                      InputRow{"PipeCrLf", StandardInput::kPipe, "\r\n"},
                      InputRow{"PipeLf", StandardInput::kPipe, "\n"}),
    rowName<InputRow>);

}  // namespace
}  // namespace drvlib::testkit
