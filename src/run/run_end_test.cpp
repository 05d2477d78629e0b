// The failure report's bytes, pinned as literals: the location of each step
// is what users and their scripts match on, so renumbering a step must fail
// here, not pass because the expectation is computed the same way.

#include "run/run_end.hpp"

#include <gtest/gtest.h>

#include <string>

namespace drvlib::run {
namespace {

TEST(FailureReport, IsTheMessageAndTheFixedWordsBetweenLineEnds) {
  EXPECT_EQ(formatFailureReport(
                {FailureCode::kPathNotFound, Step::kOpenDriverFile, 0}),
            "\r\nPath not found in line No line number in module QZ       at "
            "address 1C4D:000F\r\n");
}

TEST(FailureReport, GivesEveryStepItsOwnFixedLocation) {
  struct Row {
    Step step;
    const char* location;
  };
  const Row rows[] = {
      {Step::kReadAnswer, "1C4D:0001"},
      {Step::kOpenLibrary, "1C4D:0002"},
      {Step::kOpenListing, "1C4D:0003"},
      {Step::kOpenCommaListing, "1C4D:0004"},
      {Step::kOpenDebugListing, "1C4D:0005"},
      {Step::kReadHeader, "1C4D:0006"},
      {Step::kReadEntry, "1C4D:0007"},
      {Step::kFormBodyPosition, "1C4D:0008"},
      {Step::kWriteCountLine, "1C4D:0009"},
      {Step::kWriteEntryLine, "1C4D:000A"},
      {Step::kWriteCommaLine, "1C4D:000B"},
      {Step::kWriteDebugLine, "1C4D:000C"},
      {Step::kWriteListingEnd, "1C4D:000D"},
      {Step::kFormDebugEnd, "1C4D:000E"},
      {Step::kOpenDriverFile, "1C4D:000F"},
      {Step::kWriteDriverHeader, "1C4D:0010"},
      {Step::kPositionDriverBody, "1C4D:0011"},
      {Step::kDriverBodyLength, "1C4D:0012"},
      {Step::kReadDriverBody, "1C4D:0013"},
      {Step::kWriteDriverBody, "1C4D:0014"},
      {Step::kCloseDriverFile, "1C4D:0015"},
      {Step::kRewindDriverEntry, "1C4D:0016"},
      {Step::kOpenCodeTail, "1C4D:0017"},
      {Step::kPositionCodeTailBody, "1C4D:0018"},
      {Step::kCodeTailBodyLength, "1C4D:0019"},
      {Step::kReadCodeTailBody, "1C4D:001A"},
      {Step::kWriteCodeTailBody, "1C4D:001B"},
      {Step::kCloseCodeTail, "1C4D:001C"},
      {Step::kRewindCodeTailEntry, "1C4D:001D"},
      {Step::kCloseLibrary, "1C4D:001E"},
      {Step::kCloseListing, "1C4D:001F"},
      {Step::kCloseCommaListing, "1C4D:0020"},
      {Step::kCloseDebugListing, "1C4D:0021"},
      {Step::kCloseUnfinishedFile, "1C4D:0022"},
  };
  for (const Row& row : rows) {
    const std::string report =
        formatFailureReport({FailureCode::kDiskFull, row.step, 0});
    EXPECT_EQ(report, std::string("\r\nDisk full in line No line number in "
                                  "module QZ       at address ") +
                          row.location + "\r\n");
  }
}

}  // namespace
}  // namespace drvlib::run
