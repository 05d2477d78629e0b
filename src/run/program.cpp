// The whole program, the same on every host: the command-line face when
// there are arguments, the dialogue otherwise, each between the host's
// break handlers and the break courier (program_host.hpp).
#include "run/program.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/console.hpp"
#include "files/host_streams.hpp"
#include "run/broken_pipe.hpp"
#include "run/command_line.hpp"
#include "run/command_line_options.hpp"
#include "run/program_host.hpp"
#include "run/program_texts.hpp"

namespace drvlib::run {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Text for standard output in the host's own line ends.
std::string withHostLineEnds(std::string_view text) {
  std::string converted;
  // The text must come with bare LF: where the host's line end is CR LF, "a\nb" becomes "a\r\nb",
  // but a CR already there would be doubled.
  for (const char c : text) {
    if (c == '\n') {
      converted += files::hostLineEnd();
    } else {
      converted.push_back(c);
    }
  }
  return converted;
}

// The rare ends of the program are functions of their own, never inlined
// into runProgram: under Node a function is compiled the first time it
// runs, and a run of the command line meets neither.

// A command line that cannot run: its problem, and where help is.
[[gnu::noinline]] int refuseCommandLine(std::string_view problem) {
  const std::string_view end = files::hostLineEnd();
  std::string text(kProgramName);
  text.append(": ").append(problem).append(end);
  text.append("Try 'drvlib --help' for more information.").append(end);
  console::writeWhole(kStandardError, text);
  return 2;
}

// No arguments: the dialogue, on the console.
[[gnu::noinline]] int runDialogue() {
  installBreakHandlers();
  startBreakCourier();
  console::Console console(kStandardInput, kStandardOutput);
  const int status = runDialogueOnHostDrives(console);
  stopBreakCourier();
  runHasEnded();
  return status;
}

}  // namespace

int runProgram(int argc, char** argv) {
  const std::vector<std::string> words = programWords(argc, argv);
  if (words.size() > 1) {
    const std::vector<std::string_view> arguments(words.begin() + 1,
                                                  words.end());
    ParsedCommandLine parsed = parseCommandLine(arguments);
    switch (parsed.action) {
      case ParsedCommandLine::Action::kHelp:
        return showProgramText(withHostLineEnds(helpText(whereNamesAre())),
                               files::hostLineEnd());
      case ParsedCommandLine::Action::kVersion:
        return showProgramText(withHostLineEnds(versionText()),
                               files::hostLineEnd());
      case ParsedCommandLine::Action::kUsageError:
        return refuseCommandLine(parsed.problem);
      case ParsedCommandLine::Action::kRun: {
        // Driver files are operands as libraries are (wildcards on Windows).
        CommandLine& settings = parsed.settings;
        prepareLibraries(settings.mode == CommandMode::kCreate
                             ? settings.driverFiles
                             : settings.libraries);
        noteBrokenPipeDisposition();
        installBreakHandlers();
        // Only files written into a directory are made under a temporary
        // name first.
        if (parsed.settings.extracts() && !parsed.settings.toStandardOutput) {
          installTemporaryFileRemoval();
        }
        startBreakCourier();
        const int status = runCommandLine(parsed.settings);
        stopBreakCourier();
        runHasEnded();
        return status;
      }
    }
  }
  return runDialogue();
}

}  // namespace drvlib::run
