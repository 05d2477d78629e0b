#include "run/program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string_view>

#include "console/console.hpp"
#include "failure/break_check.hpp"
#include "files/opener.hpp"
#include "files/descriptor.hpp"
#include "files/host_files.hpp"
#include "run/dialogue.hpp"
#include "run/run_end.hpp"
#include "run/run_flow.hpp"

#ifndef DRVLIB_VERSION
#define DRVLIB_VERSION "1.0.0"
#endif

namespace drvlib::run {

namespace {

constexpr std::string_view kHelpText =
    "Usage: drvlib\n"
    "Lists and unpacks a Lotus Driver Library (.LBR) file.\n"
    "\n"
    "drvlib asks seven questions on the console (or reads the answers from\n"
    "standard input, one per line): the target subdirectory, the library\n"
    "file name, the output .lst name (empty for the screen), and whether to\n"
    "write .dvr driver files, .cod code-tail files, a comma-delimited .dta\n"
    "listing and a .dbg debug listing. Drive C: is the directory drvlib is\n"
    "started in.\n"
    "\n"
    "Exit status: 0 after a complete run, 1 after a failure report, 130\n"
    "after a break.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

constexpr std::string_view kVersionText =
    "drvlib " DRVLIB_VERSION
    "\n"
    "Copyright (C) 2026 the drvlib authors\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

extern "C" void onBreakSignal(int) {
  breakPending.store(true);
}

extern "C" void onTerminateSignal(int) {
  terminatePending.store(true);
  breakPending.store(true);
}

void installSignalHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = onBreakSignal;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = onTerminateSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A file-size limit shows as a short write and then EFBIG ("Disk full");
  // a closed standard output as EPIPE ("Device I/O error").
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int runProgram(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      console::writeWhole(STDOUT_FILENO, kHelpText);
      return 0;
    }
    if (argument == "--version") {
      console::writeWhole(STDOUT_FILENO, kVersionText);
      return 0;
    }
  }
  installSignalHandlers();
  console::Console console(STDIN_FILENO, STDOUT_FILENO);
  files::PosixHostFiles host;
  // Drive C: is the directory drvlib is started in.
  const files::Fd root(host,
                       host.openAt(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY, 0));
  files::FileSystem fileSystem(
      host, root.get(),
      files::DeviceSinks{console.screenFd(), STDOUT_FILENO,
                         [&console] { return console.screenWidth(); }});
  RunFiles runFiles;
  RunEnd end = RunEnd::kNormal;
  try {
    console.start();
    const RunSettings settings = runDialogue(console);
    console.dialogueDone();
    processLibrary(settings, fileSystem, runFiles);
  } catch (const RunFailure& failure) {
    reportFailure(console, failure);
    end = RunEnd::kFailure;
  } catch (const BreakRun&) {
    console.discardTypeAhead();
    console.writeOutput("*Break*");
    end = RunEnd::kBreak;
  }
  return endRun(console, runFiles, end);
}

}  // namespace drvlib::run
