// The hosts the whole-program cases run on, and where a host departs from
// them: in one table (host_departures.cpp) the cases a host does not run,
// each with its reason; below, the names and words a host gives its own
// way. The cases in tests/whole/ are built into every host's test program
// and run against that host's build through runDrvlib: the Linux build,
// drvlib.exe under Wine, and the npm package under Node (the Linux test
// program with DRVLIB_NODE_PACKAGE set, as web/test.sh runs it).
//
// What only one host has stays with it: tests/e2e/ on POSIX (terminals
// through forkpty, signals, RLIMIT_FSIZE, another user, a closed descriptor
// 1, symbolic links, the shell's redirections: runDrvlib's POSIX-only
// options), tests/windows/ (files held open, a reader that connects late,
// drives, Windows' spellings, its console), web/test/ under Node (the
// standard streams the shell opened, names of any bytes).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/run_drvlib.hpp"

namespace drvlib::testkit {

enum class Host { kLinux, kWindows, kNode };

// The host whose build runDrvlib starts; defined beside it.
Host currentHost();

// The reason `host` does not run `testCase` ("Suite.Test", or "Suite.Test/Row"
// for a row of a table, without an instantiation's prefix), or nullptr when
// it runs it.
const char* departure(std::string_view testCase, Host host);

// The line end of the command line's text on the current host: its own
// ("\r\n" on Windows, "\n" elsewhere). The dialogue's is CR LF everywhere.
std::string_view lineEnd();

// `text` with each "\n" the current host's line end.
std::string hostLines(std::string_view text);

// The name a report gives a file the program spells `spelled` that exists
// as `found`, in another case: the name found on POSIX and under Node, where
// the program looks the name up in the directory itself; the program's own
// spelling on Windows, whose file system matches the case for it.
std::string_view existingName(std::string_view found, std::string_view spelled);

// The host's words for a directory opened as a library: "Is a directory"
// (EISDIR) on POSIX and under Node; "Permission denied" on Windows, whose
// CreateFileW refuses a directory with ERROR_ACCESS_DENIED.
std::string_view directoryAsFileError();

// The fixture of the cases every host runs: a fresh directory, and the
// case skipped, saying why, where the table says the host departs.
class EveryHost : public DrvlibTest {
 protected:
  void SetUp() override;
};

}  // namespace drvlib::testkit
