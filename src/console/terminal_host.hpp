// What a host gives the terminal mode registry (terminal.cpp), defined in
// the host's terminal file; for the host files only.
#pragma once

#include "console/terminal.hpp"

namespace drvlib::console {

// The settings of `fd`; nothing when it is no terminal.
SavedTerminalSettings readTerminalSettings(int fd);
// Raw mode made from the settings found; false when the host refuses it.
bool setRawTerminalSettings(int fd, const HostTerminalSettings& original);
// Gives the settings found back at once; safe in a signal handler.
void setTerminalSettings(int fd, const HostTerminalSettings& original);
// Called once, at the first capture: the host's ways of giving every
// captured terminal back at an exit that skips the normal end (atexit, a
// crash, a fatal signal), and of keeping them through a stop.
void installTerminalBackstops();

// For those backstops: every captured terminal given back, given back for
// a stop, and set raw again after one.
void restoreRegisteredTerminals();
void suspendRegisteredTerminals();
void resumeRegisteredTerminals();

}  // namespace drvlib::console
