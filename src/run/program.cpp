#include "run/program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "failure/break_check.hpp"
#include "files/opener.hpp"
#include "files/descriptor.hpp"
#include "files/host_files.hpp"
#include "run/command_line.hpp"
#include "run/command_line_options.hpp"
#include "run/dialogue.hpp"
#include "run/run_end.hpp"
#include "run/run_flow.hpp"

#ifndef DRVLIB_VERSION
#define DRVLIB_VERSION "1.0.0"
#endif

namespace drvlib::run {

namespace {

constexpr std::string_view kHelpText =
    "Usage: drvlib [OPTION]... LIBRARY...\n"
    "  or:  drvlib\n"
    "Lists and unpacks Lotus Driver Library (.LBR) files.\n"
    "\n"
    "With LIBRARY arguments drvlib asks nothing: it lists each LIBRARY (a\n"
    "host path) on standard output, one run after the other, and reports\n"
    "every problem as one line on standard error.\n"
    "\n"
    "  -l, --list             list each LIBRARY (the default)\n"
    "  -j, --json             each LIBRARY's directory as one JSON object per\n"
    "                           line\n"
    "  -t, --test             check each LIBRARY's structure, write nothing\n"
    "  -x, --extract          write a driver file (NAME.DVR) for each entry\n"
    "  -c, --code-tails       write a code-tail file (NAME.COD) for each entry\n"
    "  -d, --directory=DIR    put driver and code-tail files in DIR (created\n"
    "                           with its parents); default the current one\n"
    "  -n, --no-clobber       never overwrite an existing driver or code-tail\n"
    "                           file\n"
    "  -e, --entry=PATTERN    only entries whose name matches PATTERN (shell\n"
    "                           wildcards, any case); may be repeated\n"
    "  -o, --listing=FILE     write the listing to FILE (CR LF lines)\n"
    "      --comma=FILE       also write the comma-delimited listing to FILE\n"
    "                           (- for standard output)\n"
    "      --debug=FILE       also write the debug listing to FILE (- for\n"
    "                           standard output)\n"
    "      --target=TEXT      the listing's target column (default: DIR as\n"
    "                           given, or .)\n"
    "  -q, --quiet            no listing on standard output\n"
    "  -v, --verbose          name each file written on standard error\n"
    "      --help             show this text and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Without arguments drvlib asks seven questions on the console (or reads\n"
    "the answers from standard input, one per line): the target\n"
    "subdirectory, the library file name, the output .lst name (empty for\n"
    "the screen), and whether to write .dvr driver files, .cod code-tail\n"
    "files, a comma-delimited .dta listing and a .dbg debug listing. Drive\n"
    "C: is the directory drvlib is started in.\n"
    "\n"
    "Exit status: 0 after a complete run, 1 after a problem with a library\n"
    "or a file (the dialogue: after a failure report), 2 after a usage\n"
    "error, 130 after a break.\n";

constexpr std::string_view kVersionText =
    "drvlib " DRVLIB_VERSION
    "\n"
    "Copyright (C) 2026 the drvlib authors\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

extern "C" void onBreakSignal(int) { requestBreak(); }

extern "C" void onTerminateSignal(int) {
  terminatePending.store(true);
  requestBreak();
}

// Only interrupts the call it arrives in.
extern "C" void onWakeSignal(int) {}

void installSignalHandlers() {
  // No SA_RESTART: a signal interrupts a blocked call, which is then given
  // up when a break is pending.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  action.sa_handler = onBreakSignal;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = onTerminateSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = onWakeSignal;
  sigaction(kWakeSignal, &action, nullptr);
  // A file-size limit shows as a short write and then EFBIG ("Disk full");
  // a closed standard output as EPIPE ("Device I/O error").
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int runProgram(int argc, char** argv) {
  if (argc > 1) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    switch (parsed.action) {
      case ParsedCommandLine::Action::kHelp:
        console::writeWhole(STDOUT_FILENO, kHelpText);
        return 0;
      case ParsedCommandLine::Action::kVersion:
        console::writeWhole(STDOUT_FILENO, kVersionText);
        return 0;
      case ParsedCommandLine::Action::kUsageError:
        console::writeWhole(
            STDERR_FILENO,
            std::string(kProgramName) + ": " + parsed.problem +
                "\nTry 'drvlib --help' for more information.\n");
        return 2;
      case ParsedCommandLine::Action::kRun: {
        installSignalHandlers();
        startBreakCourier();
        const int status = runCommandLine(parsed.settings);
        stopBreakCourier();
        return status;
      }
    }
  }
  installSignalHandlers();
  startBreakCourier();
  console::Console console(STDIN_FILENO, STDOUT_FILENO);
  files::PosixHostFiles host;
  // Drive C: is the directory drvlib is started in, opened for search only:
  // one that may be searched but not listed is a drive all the same.
  const files::Fd root(host,
                       host.openAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY, 0));
  files::FileSystem fileSystem(
      host, root.get(),
      files::DeviceSinks{console.screenFd(), STDOUT_FILENO,
                         [&console] { return console.screenWidth(); }});
  RunFiles runFiles;
  RunEnd end = RunEnd::kNormal;
  try {
    console.watchKeyboardIfAnswersRedirected();
    const RunSettings settings = runDialogue(console);
    console.watchKeyboardAfterTypedAnswers();
    processLibrary(settings, fileSystem, runFiles);
  } catch (const RunFailure& failure) {
    endingBegins(false);
    reportFailure(console, failure);
    end = RunEnd::kFailure;
  } catch (const BreakRun&) {
    endingBegins(true);
    console.discardTypeAhead();
    console.writeOutput("*Break*");
    end = RunEnd::kBreak;
  }
  endingBegins(false);
  const int status = endRun(console, runFiles, end);
  stopBreakCourier();
  return status;
}

}  // namespace drvlib::run
