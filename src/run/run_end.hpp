// How a run ends: the failure report, the closing of every open file, the
// key prompt when it is due, and the exit status.
#pragma once

#include <string>

#include "failure/failure.hpp"
#include "run/run_flow.hpp"

namespace drvlib::console {
class Console;
}

namespace drvlib::run {

// "QZ" and six blanks: the fixed name field of every report.
inline constexpr std::string_view kModuleName = "QZ      ";

// How the run ended; a failure has been reported by the time the run ends.
enum class RunEnd { kNormal, kFailure, kBreak };

// CR LF, the message, " in line No line number in module QZ       at address
// SSSS:LLLL", CR LF: the location is the fixed segment and the step number.
std::string formatFailureReport(const RunFailure& failure);

void reportFailure(console::Console& console, const RunFailure& failure);

// Closes every open file (writing buffers out; a failure while closing is
// reported and closing goes on), shows the key prompt when due, gives the
// console back, and gives the exit status: 0 normal, 1 failure, 130 break.
int endRun(console::Console& console, RunFiles& runFiles, RunEnd end);

}  // namespace drvlib::run
