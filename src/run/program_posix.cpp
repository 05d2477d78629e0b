// The whole program's hooks on POSIX: the arguments as given, the break
// and termination signals, and drive C: in the directory drvlib is started
// in.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "breaks/break_check.hpp"
#include "breaks/break_check_posix.hpp"
#include "console/console.hpp"
#include "files/descriptor.hpp"
#include "files/host_files_posix.hpp"
#include "files/opener.hpp"
#include "files/replacement.hpp"
#include "run/dialogue_run.hpp"
#include "run/program_host.hpp"
#include "run/program_texts.hpp"

namespace drvlib::run {

namespace {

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

std::vector<std::string> programWords(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string_view whereNamesAre() { return kPosixWhereNamesAre; }

void prepareLibraries(std::vector<std::string>&) {}

void installBreakHandlers() { installSignalHandlers(); }

void installTemporaryFileRemoval() { installTemporaryRemoval(); }

void runHasEnded() {}

int runDialogueOnHostDrives(console::Console& console) {
  files::PosixHostFiles host;
  // Drive C: is the directory drvlib is started in, opened for search only:
  // one that may be searched but not listed is a drive all the same.
  const files::Fd root(host, host.openDirectory(files::kProcessDirectory, "."));
  files::FileSystem fileSystem(
      host, root.get(),
      files::DeviceSinks{console.screenFd(), STDOUT_FILENO,
                         [&console] { return console.screenWidth(); }});
  return runDialogueToItsEnd(console, fileSystem);
}

}  // namespace drvlib::run
