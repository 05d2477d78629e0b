// The dialogue's early ends, run against every build (tests/support/
// whole_run.hpp): a failure report with its step and status 1, redirected
// input that ends before its answer, and a break typed into the answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/dialogue.hpp"
#include "support/dialogue_text.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"
#include "support/whole_run.hpp"
#include "whole/one_driver.hpp"

namespace drvlib::testkit {
namespace {

// Puts a library with one driver in place before each test, so a row that answers "drivers" gets
// past the library step and can fail at a later one.
class DialogueEnding : public TempDirTest {
 protected:
  void SetUp() override {
    // The base class is set up first, because put() relies on what it prepares.
    TempDirTest::SetUp();
    put("DRIVERS.LBR", oneDriver().bytes());
  }
};

struct FailureRow {
  const char* name;
  Answers answers;
  // What must follow the echoed answers on standard output, through to the end of the run.
  std::string report;
  friend void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class DialogueFailure : public DialogueEnding,
                        public ::testing::WithParamInterface<FailureRow> {};

TEST_P(DialogueFailure, EndsTheRunWithOneLine) {
  const FailureRow& row = GetParam();

  const WholeRun run = runWhole(dir(), lines(row.answers));

  // All seven answers are echoed before the report, so even a bad answer 2 is acted on only once
  // the dialogue is complete.
  EXPECT_EQ(run.output, transcript(row.answers) + row.report);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.errors, "");
}

// The rows with a bad library answer stop at step 0002, the printer as listing at 0003.
// MissingTargetDirectory sends its listing to "rep", so no count line comes between transcript and
// report.
INSTANTIATE_TEST_SUITE_P(
    EveryHost, DialogueFailure,
    ::testing::Values(FailureRow{"RefusedCharacter",
                                 {"r200", "dri+vers", "", "n", "n", "n", "n"},
                                 report("Bad file name", "0002")},
                      FailureRow{
                          "MissingDirectory",
                          {"r200", "nodir\\drivers", "", "n", "n", "n", "n"},
                          report("Path not found", "0002")},
                      FailureRow{"MissingTargetDirectory",
                                 {"r200", "drivers", "rep", "y", "n", "n", "n"},
                                 report("Path not found", "000F")},
                      FailureRow{"ConsoleAsLibrary",
                                 {"r200", "con", "", "n", "n", "n", "n"},
                                 report("Bad file mode", "0002")},
                      FailureRow{"PrinterAsListing",
                                 {"r200", "drivers", "prn", "n", "n", "n", "n"},
                                 report("Device unavailable", "0003")}),
    rowName<FailureRow>);

// "drivers" has no line end, so it is neither taken nor echoed: the report follows question 2
// directly.
TEST_F(DialogueEnding, InputEndingEarlyIsReported) {
  const WholeRun run = runWhole(dir(), "r200\r\ndrivers");

  // The variable run does not hide the namespace here, since lookup before :: ignores variables.
  EXPECT_EQ(run.output, transcript({"r200"}) + std::string(run::kQuestions[1]) +
                            report("Input past end of file", "0001"));
  EXPECT_EQ(run.exitStatus, 1);
}

// The typed "dri" is dropped as well, and the status is 130 where a reported failure gives 1.
TEST_F(DialogueEnding, BreakInTheAnswersEndsWithStatus130) {
  const WholeRun run = runWhole(dir(), "r200\r\ndri\x03");

  EXPECT_EQ(run.output,
            transcript({"r200"}) + std::string(run::kQuestions[1]) + "*Break*");
  EXPECT_EQ(run.exitStatus, 130);
}

}  // namespace
}  // namespace drvlib::testkit
