// The whole program as WebAssembly (Node's command, the page's worker): the
// command-line face only. There is no terminal to hold and no thread to
// interrupt a blocked call: Node's own signal handling ends the process on
// Ctrl+C, SIGINT and SIGTERM, and the page's worker is ended by the page.
#include "run/program.hpp"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "run/command_line.hpp"
#include "run/command_line_options.hpp"
#include "run/program_texts.hpp"

namespace drvlib::run {

namespace {

// The dialogue reads keys from a terminal, which this host does not have.
constexpr std::string_view kDialogueNeedsNativeBuild =
    ": the questions need a native build of drvlib; here give options and "
    "a LIBRARY (try 'drvlib --help')\n";

}  // namespace

int runProgram(int argc, char** argv) {
  if (argc <= 1) {
    console::writeWhole(
        STDERR_FILENO,
        std::string(kProgramName) + std::string(kDialogueNeedsNativeBuild));
    return 2;
  }
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const ParsedCommandLine parsed = parseCommandLine(arguments);
  switch (parsed.action) {
    case ParsedCommandLine::Action::kHelp:
      console::writeWhole(STDOUT_FILENO, helpText(kPosixWhereNamesAre));
      return 0;
    case ParsedCommandLine::Action::kVersion:
      console::writeWhole(STDOUT_FILENO, versionText());
      return 0;
    case ParsedCommandLine::Action::kUsageError:
      console::writeWhole(STDERR_FILENO,
                          std::string(kProgramName) + ": " + parsed.problem +
                              "\nTry 'drvlib --help' for more information.\n");
      return 2;
    case ParsedCommandLine::Action::kRun:
      break;
  }
  return runCommandLine(parsed.settings);
}

}  // namespace drvlib::run
