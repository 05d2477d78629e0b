#include "run/program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "failure/break_check.hpp"
#include "files/descriptor.hpp"
#include "files/host_files.hpp"
#include "files/opener.hpp"
#include "run/command_line.hpp"
#include "run/command_line_options.hpp"
#include "run/dialogue.hpp"
#include "run/dialogue_run.hpp"
#include "run/program_texts.hpp"
#include "run/run_end.hpp"
#include "run/run_flow.hpp"

namespace drvlib::run {

namespace {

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
        console::writeWhole(STDOUT_FILENO, helpText(kPosixWhereNamesAre));
        return 0;
      case ParsedCommandLine::Action::kVersion:
        console::writeWhole(STDOUT_FILENO, versionText());
        return 0;
      case ParsedCommandLine::Action::kUsageError:
        console::writeWhole(
            STDERR_FILENO, std::string(kProgramName) + ": " + parsed.problem +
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
  const int status = runDialogueToItsEnd(console, fileSystem);
  stopBreakCourier();
  return status;
}

}  // namespace drvlib::run
