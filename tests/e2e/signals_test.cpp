// Signals end a run cleanly whatever it is doing. INT, TERM and HUP end it as
// a break within a second, also while a write or an open is blocked (a
// standard output nobody drains, a FIFO at an output name, a terminal whose
// output is not read), and an interrupted transfer is never reported as a
// failure of its own. Every other signal whose default action ends the
// process gives the terminal its settings back first, in each phase of the
// run: an answer typed, the run with the keyboard watched, the key prompt.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_driver.hpp"
#include "run/dialogue.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/shell_child.hpp"

namespace drvlib::testkit {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::blockedInSyscall;
using testkit::ShellChild;
using testkit::waitFor;

constexpr std::string_view kReportWords = " in line No line number in module ";

// The run is stuck: a thread of it sleeps in a write or an opening.
bool stuck(pid_t pid) {
  return blockedInSyscall(pid,
                          {SYS_write, SYS_writev, SYS_pwrite64, SYS_openat});
}

// A library whose listing is far larger than a pipe or a terminal holds.
void writeLongLibrary(const std::filesystem::path& path) {
  LibraryBuilder library;
  for (int n = 1; n <= 4000; ++n) {
    library.entry({.name = "E" + std::to_string(n),
                   .shortText = "short text",
                   .longText = "long text"});
  }
  library.writeTo(path);
}

std::string drain(int fd) {
  std::string bytes;
  char block[65536];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) {
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

// --- A blocked run -----------------------------------------------------------

enum class Blocker {
  kStandardOutput,  // the listing on the screen, a pipe nobody drains
  kListingFifo,     // the listing name a FIFO that no one opens
};

struct BlockedRow {
  const char* name;
  Blocker blocker;
  int signalNumber;
};
void PrintTo(const BlockedRow& row, std::ostream* out) { *out << row.name; }

class SignalBlockedRun : public DrvlibTest,
                         public ::testing::WithParamInterface<BlockedRow> {};

TEST_P(SignalBlockedRun, EndsAsABreakWithinASecond) {
  const BlockedRow& row = GetParam();
  writeLongLibrary(at("LIB.LBR"));
  const bool onScreen = row.blocker == Blocker::kStandardOutput;
  const std::vector<std::string> answers = {
      "", "lib", onScreen ? "" : "out", "", "", "", ""};
  writeFileBytes(at("answers"), answerLines(answers));
  int screen = -1;
  std::string command = "exec '" + std::string(DRVLIB_BINARY) + "' < answers";
  if (onScreen) {
    // Held open for reading and never read: the pipe fills up.
    ASSERT_EQ(::mkfifo(at("screen").c_str(), 0600), 0);
    screen = ::open(at("screen").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(screen, 0);
    command += " > screen";
  } else {
    ASSERT_EQ(::mkfifo(at("OUT.LST").c_str(), 0600), 0);
    command += " > transcript";
  }
  struct CloseAtEnd {
    int fd;
    ~CloseAtEnd() {
      if (fd >= 0) ::close(fd);
    }
  } closeScreen{screen};

  ShellChild child(dir(), command);
  if (onScreen) {
    ASSERT_TRUE(waitFor([&] {
      int queued = 0;
      return ::ioctl(screen, FIONREAD, &queued) == 0 && queued >= 60000;
    })) << "the pipe never filled";
  } else {
    ASSERT_TRUE(waitFor(
        [&] { return fileBytes(at("transcript")) == transcript(answers); }));
  }
  ASSERT_TRUE(waitFor([&] { return stuck(child.pid()); }))
      << "the run did not block";
  ASSERT_FALSE(child.waitForExit(0ms)) << "the run did not block";

  const auto signalled = Clock::now();
  ::kill(child.pid(), row.signalNumber);
  const std::optional<int> status = child.waitForExit(3s);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_LT(Clock::now() - signalled, 1s);
  EXPECT_EQ(*status, 130);

  if (onScreen) {
    // The listing as far as it got, then nothing: no failure report for the
    // write the signal interrupted.
    const std::string output = drain(screen);
    EXPECT_EQ(output.substr(0, transcript(answers).size()),
              transcript(answers));
    EXPECT_EQ(output.find(kReportWords), std::string::npos);
  } else {
    EXPECT_EQ(fileBytes(at("transcript")), transcript(answers) + "*Break*");
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SignalBlockedRun,
    ::testing::Values(
        BlockedRow{"InterruptWhileOutputStuck", Blocker::kStandardOutput,
                   SIGINT},
        BlockedRow{"TerminateWhileOutputStuck", Blocker::kStandardOutput,
                   SIGTERM},
        BlockedRow{"HangUpWhileOutputStuck", Blocker::kStandardOutput, SIGHUP},
        BlockedRow{"InterruptWhileOpeningAFifo", Blocker::kListingFifo, SIGINT},
        BlockedRow{"TerminateWhileOpeningAFifo", Blocker::kListingFifo,
                   SIGTERM}),
    [](const auto& row) { return std::string(row.param.name); });

// The run is over but its listing, still in its buffer, cannot be written
// out: the FIFO it goes to is full and nobody reads. A signal ends the wait,
// and the run, having lost the listing's last lines, does not count as
// complete.
class SignalAtTheEnd : public DrvlibTest {};

TEST_F(SignalAtTheEnd, AtTheClosingOfAFullListingIsNoCompleteRun) {
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  writeFileBytes(at("answers"),
                 answerLines({"", "lib", "out", "", "", "", ""}));
  ASSERT_EQ(::mkfifo(at("OUT.LST").c_str(), 0600), 0);
  const int reader =
      ::open(at("OUT.LST").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int filler =
      ::open(at("OUT.LST").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  struct CloseAtEnd {
    int a, b;
    ~CloseAtEnd() {
      ::close(a);
      ::close(b);
    }
  } closeBoth{reader, filler};
  const std::string junk(4096, 'j');
  while (::write(filler, junk.data(), junk.size()) > 0) {
  }
  ShellChild child(dir(), "exec '" + std::string(DRVLIB_BINARY) +
                              "' < answers > transcript");
  ASSERT_TRUE(waitFor([&] {
    return fileBytes(at("transcript")) ==
           transcript({"", "lib", "out", "", "", "", ""});
  }));
  ASSERT_TRUE(waitFor([&] { return stuck(child.pid()); }))
      << "the closing did not block";
  ASSERT_FALSE(child.waitForExit(0ms)) << "the closing did not block";
  const auto signalled = Clock::now();
  ::kill(child.pid(), SIGTERM);
  const std::optional<int> status = child.waitForExit(3s);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_LT(Clock::now() - signalled, 1s);
  EXPECT_EQ(*status, 130);
}

// The listing on a terminal that nobody reads: the run is stuck writing to
// the screen, and Ctrl+C typed (the answers come from a pipe, so the
// keyboard is watched) or SIGTERM still ends it, terminal given back.
struct ScreenRow {
  const char* name;
  int signalNumber;  // 0: Ctrl+C typed
};
void PrintTo(const ScreenRow& row, std::ostream* out) { *out << row.name; }

class SignalStuckScreen : public DrvlibTest,
                          public ::testing::WithParamInterface<ScreenRow> {};

TEST_P(SignalStuckScreen, EndsAsABreakWithinASecond) {
  writeLongLibrary(at("LIB.LBR"));
  PtyDriver pty(dir(), {.inputPipe = true});
  pty.sendInput(answerLines({"", "lib", "", "", "", "", ""}));
  // Nothing is read from the terminal from here on, until the run is stuck
  // writing to it.
  ASSERT_TRUE(waitFor([&] { return stuck(pty.pid()); }))
      << "the run did not block";
  ASSERT_TRUE(pty.running());
  const auto signalled = Clock::now();
  if (GetParam().signalNumber == 0) {
    pty.sendKeys("\x03");
  } else {
    pty.signal(GetParam().signalNumber);
  }
  ASSERT_TRUE(waitFor([&] { return !pty.running(); }, 3s))
      << "the run did not end";
  EXPECT_LT(Clock::now() - signalled, 1s);
  EXPECT_EQ(pty.waitForExit(), 130);
  EXPECT_EQ(pty.screen().find(kReportWords), std::string::npos);
  EXPECT_EQ(pty.settingsNow(), pty.settingsBefore());
}

INSTANTIATE_TEST_SUITE_P(E2e, SignalStuckScreen,
                         ::testing::Values(ScreenRow{"CtrlCTyped", 0},
                                           ScreenRow{"Terminate", SIGTERM}),
                         [](const auto& row) {
                           return std::string(row.param.name);
                         });

// --- Signals that end the process ------------------------------------------

enum class Phase { kAnswer, kWatchedRun, kKeyPrompt };

struct FatalRow {
  int signalNumber;
  Phase phase;
};

std::string fatalRowName(const FatalRow& row) {
  const char* phase = row.phase == Phase::kAnswer       ? "Answer"
                      : row.phase == Phase::kWatchedRun ? "WatchedRun"
                                                        : "KeyPrompt";
  return std::string(sigabbrev_np(row.signalNumber)) + "At" + phase;
}
void PrintTo(const FatalRow& row, std::ostream* out) {
  *out << fatalRowName(row);
}

class FatalSignal : public DrvlibTest,
                    public ::testing::WithParamInterface<FatalRow> {
 protected:
  void SetUp() override {
    DrvlibTest::SetUp();
    // SIGQUIT, SIGXCPU and their kind dump core by default: not here.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  }
};

TEST_P(FatalSignal, GivesTheTerminalBackThenEndsTheProcess) {
  const FatalRow& row = GetParam();
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  PtyDriver pty(dir(), {.inputPipe = row.phase == Phase::kWatchedRun});
  switch (row.phase) {
    case Phase::kAnswer:
      ASSERT_TRUE(pty.waitForScreen("target subdirectory"));
      pty.sendKeys("r2");
      break;
    case Phase::kWatchedRun:
      // The dialogue waits for answers from the pipe; the keyboard is
      // watched meanwhile.
      break;
    case Phase::kKeyPrompt:
      // A missing target subdirectory fails the run; the key prompt waits.
      {
        const std::vector<std::string> answers = {"nodir", "lib", "", "y",
                                                  "",      "",    ""};
        for (std::size_t i = 0; i < answers.size(); ++i) {
          ASSERT_TRUE(pty.waitForScreen(run::kQuestions[i]));
          ASSERT_TRUE(pty.waitUntil([&] { return pty.keyMode(); }));
          pty.sendKeys(answers[i] + "\r");
        }
      }
      ASSERT_TRUE(pty.waitForScreen("Hit any key to return to system"));
      break;
  }
  ASSERT_TRUE(pty.waitUntil([&] { return pty.keyMode(); }));
  pty.signal(row.signalNumber);
  EXPECT_EQ(pty.waitForExit(), 128 + row.signalNumber);
  EXPECT_EQ(pty.settingsNow(), pty.settingsBefore());
}

std::vector<FatalRow> fatalRows() {
  std::vector<FatalRow> rows;
  for (const Phase phase :
       {Phase::kAnswer, Phase::kWatchedRun, Phase::kKeyPrompt}) {
    for (const int signalNumber :
         {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU}) {
      rows.push_back({signalNumber, phase});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(E2e, FatalSignal, ::testing::ValuesIn(fatalRows()),
                         [](const auto& row) {
                           return fatalRowName(row.param);
                         });

}  // namespace
}  // namespace drvlib::testkit
