// The location each step's failure report names, as literal bytes: users and
// their scripts match on these, so a step renumbered in the program must fail
// every test that looks one up here, not pass because the expectation was
// computed from the same number.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "failure/failure.hpp"

namespace drvlib::testkit {

struct StepLocation {
  Step step;
  std::string_view location;
};

inline constexpr StepLocation kStepLocations[] = {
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

// The pinned location of `step`; a step missing from the table fails the
// test that asked.
inline std::string locationOf(Step step) {
  for (const StepLocation& row : kStepLocations) {
    if (row.step == step) return std::string(row.location);
  }
  ADD_FAILURE() << "no pinned location for step "
                << static_cast<unsigned>(step);
  return "?";
}

}  // namespace drvlib::testkit
