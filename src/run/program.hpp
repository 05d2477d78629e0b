// The whole program: preparation, the dialogue, the run, and its one end.
#pragma once

namespace drvlib::run {

// Gives the exit status: 0 after a normal end, 1 after a failure report,
// 130 after a break.
int runProgram(int argc, char** argv);

}  // namespace drvlib::run
