// The failure report's bytes, pinned as literals: the location of each step
// is what users and their scripts match on, so renumbering a step must fail
// here, not pass because the expectation is computed the same way.

#include "run/run_end.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/step_locations.hpp"

namespace drvlib::run {
namespace {

TEST(FailureReport, IsTheMessageAndTheFixedWordsBetweenLineEnds) {
  EXPECT_EQ(formatFailureReport(
                {FailureCode::kPathNotFound, Step::kOpenDriverFile, 0}),
            "\r\nPath not found in line No line number in module QZ       at "
            "address 1C4D:000F\r\n");
}

TEST(FailureReport, GivesEveryStepItsOwnFixedLocation) {
  for (const testkit::StepLocation& row : testkit::kStepLocations) {
    const std::string report =
        formatFailureReport({FailureCode::kDiskFull, row.step, 0});
    EXPECT_EQ(report, std::string("\r\nDisk full in line No line number in "
                                  "module QZ       at address ") +
                          std::string(row.location) + "\r\n");
  }
}

}  // namespace
}  // namespace drvlib::run
