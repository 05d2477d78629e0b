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
#include "files/replacement.hpp"
#include "run/command_line.hpp"
#include "run/command_line_options.hpp"
#include "run/dialogue.hpp"
#include "run/dialogue_run.hpp"
#include "run/program_texts.hpp"
#include "run/run_end.hpp"
#include "run/run_flow.hpp"

namespace drvlib::run {

namespace {

// Where the dialogue takes its names, for --help.
constexpr std::string_view kWhereNamesAre =
    " Drive\nC: is the directory drvlib is started in.\n";

extern "C" void onBreakSignal(int) { requestBreak(); }

extern "C" void onTerminateSignal(int) {
  terminatePending.store(true);
  requestBreak();
}

// Only interrupts the call it arrives in.
extern "C" void onWakeSignal(int) {}

// A break or termination signal that the process was started with set to
// ignored (nohup, a shell's trap '', a background job without job control)
// stays ignored: whoever started it asked for that.
void handleUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction previous {};
  if (sigaction(signalNumber, nullptr, &previous) == 0 &&
      previous.sa_handler == SIG_IGN) {
    return;
  }
  // No SA_RESTART: a signal interrupts a blocked call, which is then given
  // up when a break is pending.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  action.sa_handler = handler;
  sigaction(signalNumber, &action, nullptr);
}

void installSignalHandlers() {
  handleUnlessIgnored(SIGINT, onBreakSignal);
  handleUnlessIgnored(SIGTERM, onTerminateSignal);
  handleUnlessIgnored(SIGHUP, onTerminateSignal);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  action.sa_handler = onWakeSignal;
  sigaction(kWakeSignal, &action, nullptr);
  // A file-size limit shows as a short write and then EFBIG ("Disk full");
  // a closed standard output as EPIPE ("Device I/O error").
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

// A signal that ends the process at once (no break can be made of it)
// first removes the temporary file of a driver or code-tail file being
// written, then ends the process with the signal, as it would have.
extern "C" void removeTemporaryAndEnd(int signalNumber) {
  const int directoryFd = files::pendingTemporary.directoryFd.exchange(-1);
  if (directoryFd >= 0) {
    ::unlinkat(directoryFd, files::pendingTemporary.name, 0);
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

void installTemporaryRemoval() {
  for (const int fatal :
       {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
        SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    handleUnlessIgnored(fatal, removeTemporaryAndEnd);
  }
}

}  // namespace

int runProgram(int argc, char** argv) {
  if (argc > 1) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    switch (parsed.action) {
      case ParsedCommandLine::Action::kHelp:
        console::writeWhole(STDOUT_FILENO, helpText(kWhereNamesAre));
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
        installTemporaryRemoval();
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
