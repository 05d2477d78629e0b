// What a host gives the whole program (program.cpp), defined in the host's
// program file; for the host files only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"

namespace drvlib::run {

// The program's words as the user gave them, the program's name first.
std::vector<std::string> programWords(int argc, char** argv);

// Where the dialogue takes its names, the end of --help's text.
std::string_view whereNamesAre();

// The LIBRARY operands as the program takes them: a host whose shells hand
// wildcards on as typed expands them here.
void prepareLibraries(std::vector<std::string>& libraries);

// The host's ways of asking for a break (signals, a console's control
// handler), installed before the run begins; and what the host does once
// the run has ended, before the program exits.
void installBreakHandlers();
void runHasEnded();

// The command line writes each driver and code-tail file as a temporary
// file first: a signal that ends the process at once removes that file
// before it ends the process, where the host can.
void installTemporaryFileRemoval();

// The dialogue on the host's drives, at `console`, to its end; gives the
// exit status.
int runDialogueOnHostDrives(console::Console& console);

}  // namespace drvlib::run
