// The whole program at a terminal: a crash in the middle of an answer, the
// break key and the key prompt, a failure report, and the terminal's
// settings, which every run must give back as it found them.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_driver.hpp"
#include "e2e/terminal_fixture.hpp"
#include "run/dialogue.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

using namespace std::chrono_literals;
using run::kQuestions;
using testkit::rowName;

// --- A crash
// --------------------------------------------------------------------

// Even a crash in the middle of an answer, with the terminal in raw mode,
// gives the terminal back before the process dies.
TEST_F(TerminalTest, ACrashGivesTheTerminalBack) {
  PtyDriver pty(dir());
  ASSERT_TRUE(answerAll(pty, {"r200"}));
  ASSERT_TRUE(pty.waitUntil([&] { return pty.keyMode(); }));
  pty.signal(SIGSEGV);
  EXPECT_EQ(pty.waitForExit(), 128 + SIGSEGV);
  expectGivenBack(pty);
}

// --- A break while an answer is typed ---------------------------------------

struct BreakRow {
  const char* name;
  int signalNumber;  // 0: Ctrl+C typed into the line
  bool keyPrompt;
};
void PrintTo(const BreakRow& row, std::ostream* out) { *out << row.name; }

class TerminalBreak : public TerminalTest,
                      public ::testing::WithParamInterface<BreakRow> {};

TEST_P(TerminalBreak, AtQuestion4WithTheCursorInsideTheText) {
  const BreakRow& row = GetParam();
  PtyDriver pty(dir());
  ASSERT_TRUE(answerAll(pty, {"r200", "lib", "out"}));
  if (row.signalNumber == 0) {
    ASSERT_TRUE(answer(pty, 3, "yes{Left}{Left}{CtrlC}", kDialects[0], false));
  } else {
    ASSERT_TRUE(answer(pty, 3, "yes{Left}{Left}", kDialects[0], false));
    // The signal goes once the screen shows every key applied: the text,
    // and the cursor two columns back from its end.
    ASSERT_TRUE(pty.waitUntil([&] {
      const ScreenModel& screen = pty.screenModel();
      return screen.row(screen.cursorRow()) ==
                 std::string(kQuestions[3]) + "yes" &&
             screen.cursorColumn() == run::kQuestionLength + 1;
    })) << pty.screenModel().text();
    pty.signal(row.signalNumber);
  }
  ASSERT_TRUE(pty.waitForScreen("*Break*"));

  // "*Break*" follows the whole text ("yes" intact), then the key prompt on
  // a row of its own when it is due.
  const ScreenModel& screen = pty.screenModel();
  const std::optional<std::size_t> question =
      screen.lastRowStartingWith(kQuestions[3]);
  ASSERT_TRUE(question) << screen.text();
  if (row.keyPrompt) {
    ASSERT_TRUE(pty.waitForScreen(kKeyPrompt));
    EXPECT_EQ(screen.row(*question + 1), kKeyPrompt) << screen.text();
    pty.pumpFor(1000ms);
    EXPECT_TRUE(pty.running()) << "the key prompt did not wait for a key";
    EXPECT_EQ(pressKeyUntilExit(pty), 130);
    EXPECT_EQ(screen.cursorRow(), *question + 2) << "no line end after the key";
    EXPECT_EQ(screen.cursorColumn(), 0U);
  } else {
    EXPECT_EQ(pty.waitForExit(), 130);
    EXPECT_EQ(pty.screen().find(kKeyPrompt), std::string::npos);
  }
  EXPECT_EQ(screen.row(*question), std::string(kQuestions[3]) + "yes*Break*")
      << screen.text();
  EXPECT_TRUE(tree().empty()) << "a break in the dialogue leaves no file";
  expectGivenBack(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalBreak,
    ::testing::Values(BreakRow{"CtrlCTyped", 0, true},
                      BreakRow{"InterruptSignal", SIGINT, true},
                      // A process told to terminate never waits for a key.
                      BreakRow{"TerminateSignal", SIGTERM, false}),
    rowName<BreakRow>);

// --- A failure report and the key prompt
// --------------------------------------

enum class PromptEnd { kKey, kTerminate, kNoPrompt };

struct PromptRow {
  const char* name;
  bool outputPipe;
  PromptEnd end;
};
void PrintTo(const PromptRow& row, std::ostream* out) { *out << row.name; }

class TerminalPrompt : public TerminalTest,
                       public ::testing::WithParamInterface<PromptRow> {};

TEST_P(TerminalPrompt, MissingTargetDirWithDriverFiles) {
  const PromptRow& row = GetParam();
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  PtyDriver pty(dir(), {.outputPipe = row.outputPipe});
  const std::vector<std::string> answers = {"nosuch", "lib", "", "y",
                                            "",       "",    ""};
  ASSERT_TRUE(answerAll(pty, answers, !row.outputPipe));
  constexpr std::string_view kCountLine = "  1  drivers in the library LIB.LBR";
  const std::string reportStart =
      "Path not found in line No line number in module QZ       at address ";
  const ScreenModel& screen = pty.screenModel();

  if (row.end == PromptEnd::kNoPrompt) {
    // Nothing waits: the program ends without a key.
    ASSERT_EQ(pty.waitForExit(), 1) << screen.text();
    EXPECT_EQ(maskLocations(pty.output()),
              transcript(answers) + reportLine("Path not found"));
    EXPECT_TRUE(screen.lastRowStartingWith(kCountLine)) << screen.text();
    EXPECT_EQ(pty.screen().find(kKeyPrompt), std::string::npos);
  } else {
    ASSERT_TRUE(pty.waitForScreen(kKeyPrompt));
    const std::optional<std::size_t> count =
        screen.lastRowStartingWith(kCountLine);
    ASSERT_TRUE(count) << screen.text();
    EXPECT_EQ(screen.row(*count), kCountLine);
    EXPECT_EQ(screen.row(*count + 1), "");
    const std::string report = screen.row(*count + 2);
    EXPECT_EQ(report.substr(0, reportStart.size()), reportStart);
    EXPECT_EQ(report.size(), reportStart.size() + 9) << report;
    EXPECT_EQ(screen.row(*count + 3), "");
    EXPECT_EQ(screen.row(*count + 4), kKeyPrompt) << screen.text();

    pty.pumpFor(1000ms);
    ASSERT_TRUE(pty.running()) << "the key prompt did not wait for a key";
    if (row.end == PromptEnd::kKey) {
      EXPECT_EQ(pressKeyUntilExit(pty), 1);
      EXPECT_EQ(screen.cursorRow(), *count + 5) << "no line end after the key";
    } else {
      // A process told to terminate stops waiting at once.
      pty.signal(SIGTERM);
      EXPECT_EQ(pty.waitForExit(5000ms), 1);
    }
  }
  EXPECT_EQ(tree(), std::vector<std::string>{"LIB.LBR"});
  expectGivenBack(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalPrompt,
    ::testing::Values(
        PromptRow{"KeyEndsTheWait", false, PromptEnd::kKey},
        PromptRow{"TerminateEndsTheWait", false, PromptEnd::kTerminate},
        PromptRow{"OutputPipedNoPrompt", true, PromptEnd::kNoPrompt}),
    rowName<PromptRow>);

}  // namespace
}  // namespace drvlib::testkit
