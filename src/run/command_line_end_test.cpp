// The exit status of a command-line call from what it came to: scripts
// branch on these numbers, so each row is a literal.

#include "run/command_line_end.hpp"

#include <gtest/gtest.h>

namespace drvlib::run {
namespace {

struct EndCase {
  const char* name;
  CallOutcome outcome;
  bool givenUp;
  int status;
  bool byBrokenPipe;
};

CallOutcome outcome(bool refused, bool failed, bool brokenPipe, bool broken) {
  CallOutcome made;
  made.refused = refused;
  made.failed = failed;
  made.brokenPipe = brokenPipe;
  made.broken = broken;
  return made;
}

TEST(CallEnd, GivesEachOutcomeItsStatus) {
  const EndCase cases[] = {
      {"all done", outcome(false, false, false, false), false, 0, false},
      {"a problem said", outcome(false, true, false, false), false, 1, false},
      {"refused", outcome(true, false, false, false), false, 2, false},
      // A refusal said at the start stands over a break met while it was
      // said, and over a problem said before it (--create).
      {"refused, broken", outcome(true, true, false, true), true, 2, false},
      {"broken", outcome(false, false, false, true), false, 130, false},
      {"broken after a problem", outcome(false, true, false, true), false, 130,
       false},
      // After a break the end is 130 even where the reader went away.
      {"broken, reader gone", outcome(false, true, true, true), true, 130,
       false},
      {"given up at the end", outcome(false, false, false, false), true, 130,
       false},
      {"given up after a problem", outcome(false, true, false, false), true,
       130, false},
      {"reader gone", outcome(false, true, true, false), false, 1, true},
      {"reader gone, given up", outcome(false, true, true, false), true, 130,
       true},
      {"reader gone before any problem", outcome(false, false, true, false),
       false, 0, true},
  };
  for (const EndCase& row : cases) {
    const CallEnd end = callEnd(row.outcome, row.givenUp);
    EXPECT_EQ(end.status, row.status) << row.name;
    EXPECT_EQ(end.byBrokenPipe, row.byBrokenPipe) << row.name;
  }
}

}  // namespace
}  // namespace drvlib::run
