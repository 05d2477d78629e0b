/*
 * Turns a call's gathered outcome into its exit status, the first matching cause deciding, once
 * its files are closed.
 */
#include "run/command_line_end.hpp"

#include "breaks/break_check.hpp"
#include "run/broken_pipe.hpp"
#include "run/command_line_reports.hpp"

namespace drvlib::run {

CallEnd callEnd(const CallOutcome& outcome, bool givenUp) {
  if (outcome.refused) return {2, false};
  if (outcome.broken) return {130, false};
  // Unlike a break, this keeps the broken pipe.
  if (givenUp) return {130, outcome.brokenPipe};
  return {outcome.failed ? 1 : 0, outcome.brokenPipe};
}

int endCall(CallOutcome& outcome, const std::function<void()>& closeFiles) {
  if (outcome.cutOff) {
    writeError(*outcome.cutOff);
    outcome.cutOff.reset();
    outcome.failed = true;
  }
  endingBegins(outcome.broken);
  if (closeFiles) closeFiles();
  // Taken only now, since closeFiles may still set failed: an otherwise good call then gets 1, not
  // 0.
  const CallEnd end = callEnd(outcome, callGivenUp.load());
  if (end.byBrokenPipe) endByBrokenPipe();
  return end.status;
}

}  // namespace drvlib::run
