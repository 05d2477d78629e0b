// The whole program's hooks as WebAssembly (Node's command, the page's
// worker): the command-line face only. There is no terminal to hold and no
// thread to interrupt a blocked call: Node's own signal handling ends the
// process on Ctrl+C, SIGINT and SIGTERM, and the page's worker is ended by
// the page.
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "run/command_line_reports.hpp"
#include "run/program_host.hpp"
#include "run/program_texts.hpp"

namespace drvlib::run {

namespace {

constexpr int kStandardError = 2;

// The dialogue reads keys from a terminal, which this host does not have.
constexpr std::string_view kDialogueNeedsNativeBuild =
    ": the questions need a native build of drvlib; here give options and "
    "a LIBRARY (try 'drvlib --help')\n";

}  // namespace

std::vector<std::string> programWords(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// The same text as the Linux build's, so that --help is its bytes.
std::string_view whereNamesAre() { return kPosixWhereNamesAre; }

void prepareLibraries(std::vector<std::string>&) {}

void installBreakHandlers() {}

// A signal ends the process at once, as Node takes it: only then can a
// temporary file be left, and its name says what it is.
void installTemporaryFileRemoval() {}

void runHasEnded() {}

int runDialogueOnHostDrives(console::Console& /*console*/) {
  console::writeWhole(
      kStandardError,
      std::string(kProgramName) + std::string(kDialogueNeedsNativeBuild));
  return 2;
}

}  // namespace drvlib::run
