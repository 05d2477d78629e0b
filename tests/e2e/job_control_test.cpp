// Job control with a real shell: dash, interactive, at a pseudo-terminal,
// runs drvlib as a job. Ctrl+Z (during an answer, during the run, at the
// key prompt) and SIGTSTP from outside stop drvlib with the terminal's
// settings given back; after `fg` raw mode is set again, the answer being
// typed is drawn anew with its cursor where it was, and the keys work as
// before. dash changes no terminal settings of its own, so what the
// terminal holds while drvlib is stopped is what drvlib left.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/pty_driver.hpp"
#include "e2e/shell_at_terminal.hpp"
#include "run/dialogue.hpp"
#include "support/library_builder.hpp"
#include "support/process_state.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using run::kQuestions;

constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

class JobControl : public DrvlibTest {
 protected:
  void SetUp() override {
    DrvlibTest::SetUp();
    if (::access(kShell.data(), X_OK) != 0) {
      GTEST_SKIP() << "no dash to run drvlib as a job";
    }
  }

  // Starts drvlib as a job of the shell, once the shell's prompt shows, and
  // keeps the terminal's settings the shell runs its jobs with.
  void startDrvlib(ShellAtTerminal& shell) {
    ASSERT_TRUE(shell.waitFor("$ "));
    shellSettings_ = shell.settings();
    shell.send(std::string(DRVLIB_BINARY) + "\r");
  }

  // Answers question `index` once it shows and the keys are read.
  static void answer(ShellAtTerminal& shell, std::size_t index,
                     std::string_view keys) {
    ASSERT_TRUE(shell.waitFor(kQuestions[index]));
    ASSERT_TRUE(shell.waitUntil([&] { return shell.keyMode(); }));
    shell.send(keys);
  }

  // Ctrl+Z or SIGTSTP from outside, then the checks of a stopped job, then
  // `fg` and raw mode again.
  void stopAndContinue(ShellAtTerminal& shell, bool fromOutside) {
    if (fromOutside) {
      const std::optional<pid_t> job = shell.jobPid();
      ASSERT_TRUE(job);
      ::kill(*job, SIGTSTP);
    } else {
      shell.send("\x1a");
    }
    ASSERT_TRUE(shell.waitFor("Stopped"));
    ASSERT_TRUE(shell.waitFor("$ "));
    EXPECT_EQ(shell.settings(), shellSettings_)
        << "the terminal was not given back while drvlib is stopped";
    shell.send("fg\r");
    ASSERT_TRUE(shell.waitUntil([&] { return shell.keyMode(); }))
        << "raw mode was not set again";
  }

  // The key prompt's short pause is over and drvlib waits for the key: a
  // key typed earlier would be forgotten.
  static bool waitingForTheKey(ShellAtTerminal& shell) {
    return shell.waitUntil([&] {
      const std::optional<pid_t> job = shell.jobPid();
      return job && blockedInPoll(*job);
    });
  }

  // The job's exit status, as the shell tells it.
  std::string statusOfLastJob(ShellAtTerminal& shell) {
    if (!shell.waitFor("$ ")) return "no prompt";
    shell.send("echo status=$?.\r");
    // The output on a row of its own, not the command echoed.
    if (!shell.waitFor("\nstatus=")) return "no answer";
    const std::string& screen = shell.screen();
    const std::size_t at = screen.rfind("\nstatus=") + 8;
    shell.waitUntil([&] { return screen.find('.', at) != std::string::npos; });
    return screen.substr(at, screen.find('.', at) - at);
  }

  TerminalSettings shellSettings_;
};

// The answer line is drawn again after `fg`: question, text, and the cursor
// inside the text where it stood; typing goes on from there.
TEST_F(JobControl, SuspendDuringAnAnswerAndGoOn) {
  for (const bool fromOutside : {false, true}) {
    SCOPED_TRACE(fromOutside ? "SIGTSTP from outside" : "Ctrl+Z typed");
    LibraryBuilder()
        .entry({.name = "EPSON", .shortText = "printer"})
        .writeTo(at("LIB.LBR"));
    ShellAtTerminal shell(dir());
    startDrvlib(shell);
    answer(shell, 0, "r20\x1b[D");
    const std::string shown = std::string(kQuestions[0]) + "r20";
    const ScreenModel& screen = shell.screenModel();
    ASSERT_TRUE(shell.waitUntil([&] {
      return screen.row(screen.cursorRow()) == shown &&
             screen.cursorColumn() == kQuestions[0].size() + 2;
    })) << screen.text();
    const std::size_t rowBefore = screen.cursorRow();

    stopAndContinue(shell, fromOutside);
    ASSERT_TRUE(shell.waitUntil([&] {
      return screen.cursorRow() > rowBefore &&
             screen.row(screen.cursorRow()) == shown &&
             screen.cursorColumn() == kQuestions[0].size() + 2;
    })) << "the answer was not drawn again:\n"
        << screen.text();

    // Overwrite mode goes on at the cursor: "r20" becomes "r25", then End
    // and "0" make "r250".
    shell.send(
        "5\x1b[F"
        "0\r");
    answer(shell, 1, "lib\r");
    answer(shell, 2, "out\r");
    for (std::size_t i = 3; i < kQuestions.size(); ++i) answer(shell, i, "\r");
    EXPECT_EQ(statusOfLastJob(shell), "0");
    EXPECT_NE(fileBytes(at("OUT.LST")).value_or("").find(" r250 EPSON"),
              std::string::npos)
        << fileBytes(at("OUT.LST")).value_or("(no listing)");
    std::filesystem::remove(at("OUT.LST"));
  }
}

// Ctrl+Z while the run works and the keyboard is watched; after `fg` Ctrl+S
// halts the run, a key goes on, and Ctrl+C breaks it with the key prompt.
TEST_F(JobControl, SuspendDuringTheRunAndBreakAfter) {
  LibraryBuilder library;
  for (int n = 1; n <= 20000; ++n) {
    library.entry({.name = "E" + std::to_string(n)});
  }
  library.writeTo(at("LIB.LBR"));
  // The listing goes into a FIFO read only when the test says so: the run
  // cannot finish behind the test's back.
  ASSERT_EQ(::mkfifo(at("OUT.LST").c_str(), 0600), 0);
  const int fifo =
      ::open(at("OUT.LST").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() { ::close(fd); }
  } closeFifo{fifo};
  // One small read per look, never "all there is": the run writes on as
  // fast as the test reads, and on a busy machine a loop that reads until
  // the FIFO is empty may take the whole listing at once, which ends the
  // run before the test has stopped it. A read at a time, the run keeps
  // waiting for the test wherever the scheduler puts the two.
  std::size_t listed = 0;
  auto drain = [&] {
    char block[4096];
    const ssize_t n = ::read(fifo, block, sizeof block);
    if (n > 0) listed += static_cast<std::size_t>(n);
  };

  ShellAtTerminal shell(dir());
  startDrvlib(shell);
  answer(shell, 0, "\r");
  answer(shell, 1, "lib\r");
  answer(shell, 2, "out\r");
  for (std::size_t i = 3; i < kQuestions.size(); ++i) answer(shell, i, "\r");
  ASSERT_TRUE(shell.waitUntil([&] {
    drain();
    return listed > 0 && shell.keyMode();
  })) << "the run did not start";

  stopAndContinue(shell, false);
  // The watcher takes the keys again: Ctrl+S halts the run while the FIFO
  // is read, a key goes on.
  shell.send("\x13");
  // Nothing is read from the FIFO before the watcher has taken the key: the
  // run, waiting for the reader, cannot get past the pause meanwhile.
  ASSERT_TRUE(shell.waitUntil([&] { return shell.unreadKeys() == 0; }));
  // The step under way finishes (its write was waiting for the reader),
  // then nothing more comes.
  std::size_t lastSize = listed;
  auto lastGrowth = Clock::now();
  ASSERT_TRUE(shell.waitUntil([&] {
    drain();
    if (listed != lastSize) {
      lastSize = listed;
      lastGrowth = Clock::now();
    }
    return Clock::now() - lastGrowth >= 300ms;
  }));
  const std::size_t halted = listed;
  const auto until = Clock::now() + 500ms;
  shell.waitUntil([&] {
    drain();
    return Clock::now() >= until;
  });
  EXPECT_EQ(listed, halted) << "Ctrl+S did not halt the run";
  shell.send("x");
  ASSERT_TRUE(shell.waitUntil([&] {
    drain();
    return listed > halted;
  })) << "a key did not end the halt";

  shell.send("\x03");
  ASSERT_TRUE(shell.waitUntil([&] {
    drain();
    return shell.screen().find(kKeyPrompt) != std::string::npos;
  })) << shell.screenModel().text();
  ASSERT_TRUE(waitingForTheKey(shell));
  shell.send("k");
  EXPECT_EQ(statusOfLastJob(shell), "130");
  EXPECT_EQ(shell.settings(), shellSettings_);
}

// Ctrl+Z at the key prompt: the prompt waits on after `fg`, a key ends it.
TEST_F(JobControl, SuspendAtTheKeyPrompt) {
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  ShellAtTerminal shell(dir());
  startDrvlib(shell);
  // A missing target subdirectory with driver files fails the run.
  answer(shell, 0, "nodir\r");
  answer(shell, 1, "lib\r");
  answer(shell, 2, "\r");
  answer(shell, 3, "y\r");
  for (std::size_t i = 4; i < kQuestions.size(); ++i) answer(shell, i, "\r");
  ASSERT_TRUE(shell.waitFor(kKeyPrompt));
  ASSERT_TRUE(waitingForTheKey(shell));

  stopAndContinue(shell, false);
  // The prompt shows again and waits.
  EXPECT_TRUE(shell.waitFor(kKeyPrompt));
  ASSERT_TRUE(waitingForTheKey(shell));
  EXPECT_EQ(shell.screen().find("status="), std::string::npos);
  shell.send("k");
  EXPECT_EQ(statusOfLastJob(shell), "1");
  EXPECT_EQ(shell.settings(), shellSettings_);
}

// In redirected input the byte 26 is an ordinary character, also while the
// terminal is watched: it stops nothing and lands in the answer.
TEST_F(JobControl, Byte26InRedirectedInputIsACharacter) {
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  PtyDriver pty(dir(), {.inputPipe = true, .outputPipe = true});
  pty.sendInput(
      answerLines({"r2\x1a"
                   "0",
                   "lib", "out", "", "", "", ""}));
  EXPECT_EQ(pty.waitForExit(), 0);
  EXPECT_NE(fileBytes(at("OUT.LST"))
                .value_or("")
                .find(" r2\x1a"
                      "0 EPSON"),
            std::string::npos);
}

}  // namespace
}  // namespace drvlib::testkit
