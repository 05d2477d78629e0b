/*
 * Carries out the last steps of a run in order: close the files, prompt, give the console back,
 * then turn what happened into an exit status. endRun hands each closing failure to reportFailure,
 * which prints the text formatFailureReport builds. It also remembers that one occurred, since
 * that alone can make the key prompt due and turn a normal end into status 1.
 */
#include "run/run_end.hpp"

#include <array>
#include <cstdio>

#include "breaks/break_check.hpp"
#include "console/console.hpp"

namespace drvlib::run {

std::string formatFailureReport(const RunFailure& failure) {
  // Each half is padded to four hexadecimal digits, so step 15 shows as 000F; nine characters and
  // the closing zero fit in 16 bytes.
  std::array<char, 16> location{};
  std::snprintf(location.data(), location.size(), "%04X:%04X",
                static_cast<unsigned>(kLocationSegment),
                static_cast<unsigned>(failure.step));
  std::string report = "\r\n";
  report.append(messageText(failure.failureCode));
  report.append(" in ");
  report.append("line ");
  report.append("No line number in ");
  report.append("module ");
  report.append(kModuleName);
  report.append(" at address ");
  report.append(location.data());
  report.append("\r\n");
  return report;
}

void reportFailure(console::Console& console, const RunFailure& failure) {
  console.writeOutput(formatFailureReport(failure));
}

int endRun(console::Console& console, RunFiles& runFiles, RunEnd end) {
  bool failedWhileClosing = false;
  closeRunFiles(runFiles, Closing::kEveryFile, [&](const RunFailure& failure) {
    reportFailure(console, failure);
    failedWhileClosing = true;
  });
  // A process told to terminate never waits for a key.
  const bool promptDue = (end != RunEnd::kNormal || failedWhileClosing) &&
                         !console.stdinRedirected() &&
                         !console.stdoutRedirected() &&
                         !terminatePending.load();
  if (promptDue) console.keyPrompt();
  console.restore();
  switch (end) {
    case RunEnd::kNormal:
      // A signal at the end that had a blocked write given up left a file
      // short: the run was broken off.
      if (callGivenUp.load()) return 130;
      // Reached only when no write was given up: a run with both a broken-off write and a closing
      // failure gives 130, not 1.
      return failedWhileClosing ? 1 : 0;
    case RunEnd::kFailure:
      return 1;
    case RunEnd::kBreak:
      return 130;
  }
  return 1;
}

}  // namespace drvlib::run
