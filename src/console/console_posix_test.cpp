// The console's shared logic over a fake host: redirected answers, where
// the text goes, the key prompt and when the keyboard is watched. The
// descriptors are numbers no file has, so the terminal modes capture
// nothing.
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/answer_loop.hpp"
#include "console/console_host.hpp"
#include "console/keyboard_watcher_host.hpp"
#include "failure/failure.hpp"
#include "support/failure_of.hpp"

namespace drvlib::console {
namespace {

// Drives one Console through a scripted host, so answers, prompts and keyboard watching are
// checked without a real terminal or thread. A test fills the shared record first, then calls the
// console, which pulls bytes, keys and stops from that record through the fake host and leaves its
// writes and call counts there. Output is kept per descriptor, so these three numbers must differ
// for screen text to be told from standard output. Tests that loop over cases renew both record
// and console for each case.
constexpr int kInput = 900;
constexpr int kOutput = 901;
constexpr int kTerminal = 902;

// What the fake host was given and what it saw; the test keeps it, the
// console owns the host.
struct Seen {
  // With these defaults both standard streams count as redirected while a terminal still exists,
  // so a test sets only what differs.
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  int terminal = kTerminal;
  bool foreground = true;
  std::string input;  // redirected input
  std::size_t next = 0;
  bool lineFeedWaiting = true;  // a LF after a CR is there at once
  int givenBack = 0;
  std::map<int, std::string> written;
  std::deque<bool> continued;   // takeContinued's answers, then false
  std::deque<bool> promptKeys;  // promptKey's answers, then the keyboard ends
  int pauses = 0;
  int watcherStarts = 0;
};

class NoThreadWatcher final : public WatcherHost {
 public:
  explicit NoThreadWatcher(Seen& seen) : seen_(seen) {}
  // Counts the start but drops the function and returns a thread that is not joinable, so nothing
  // runs beside the test.
  std::thread startThread(std::function<void()>) override {
    ++seen_.watcherStarts;
    return {};
  }
  std::vector<Key> nextKeys(bool& ended) override {
    ended = true;
    return {};
  }
  void wake() override {}
  void stopped() override {}
  void discardTypeAhead() override {}

 private:
  Seen& seen_;
};

class FakeConsoleHost final : public ConsoleHost {
 public:
  explicit FakeConsoleHost(Seen& seen) : seen_(seen) {}

  bool inputIsConsole() override { return seen_.inputIsConsole; }
  bool outputIsConsole() override { return seen_.outputIsConsole; }
  int terminalFd() const override { return seen_.terminal; }
  int keyboardFd() const override { return seen_.terminal; }
  unsigned screenWidth(int) const override { return 80; }
  void write(int fd, std::string_view bytes) override {
    seen_.written[fd] += bytes;
  }
  // The end is worked out afresh from the record at each call and not remembered, so a test can
  // refill the input and rewind it on the same console.
  bool readInputByte(unsigned char& byte) override {
    if (seen_.next >= seen_.input.size()) return false;
    byte = static_cast<unsigned char>(seen_.input[seen_.next++]);
    return true;
  }
  // With lineFeedWaiting false the LF stays in the input, as when a pipe delivers it late, and the
  // next answer has to skip it.
  bool takeWaitingLineFeed() override {
    if (!seen_.lineFeedWaiting || seen_.next >= seen_.input.size() ||
        seen_.input[seen_.next] != '\n') {
      return false;
    }
    ++seen_.next;
    return true;
  }
  void giveBackUnreadInput() override { ++seen_.givenBack; }
  // Typed answers dereference this source, so tests that read an answer must leave inputIsConsole
  // false.
  std::unique_ptr<KeySource> answerKeys() override { return nullptr; }
  std::unique_ptr<WatcherHost> watcherHost() override {
    return std::make_unique<NoThreadWatcher>(seen_);
  }
  void pauseAndDiscardTypeAhead() override { ++seen_.pauses; }
  // Running out of scripted keys reports the keyboard as gone, which lets a prompt still waiting
  // come to an end.
  bool promptKey(int, bool& ended) override {
    if (seen_.promptKeys.empty()) {
      ended = true;
      return false;
    }
    const bool key = seen_.promptKeys.front();
    seen_.promptKeys.pop_front();
    return key;
  }
  bool takeContinued() override {
    if (seen_.continued.empty()) return false;
    const bool continued = seen_.continued.front();
    seen_.continued.pop_front();
    return continued;
  }
  bool inForeground(int) override { return seen_.foreground; }
  void suspend() override {}
  void restore() override {}

 private:
  Seen& seen_;
};

class ConsoleTest : public testing::Test {
 protected:
  // The flag outlives the test that sets it; left true, it would reach whichever test runs next.
  void TearDown() override { terminatePending.store(false); }

  // Built at first use, because the console asks only once which streams are the console: the
  // record must be set before the first call, and a later change needs console_.reset().
  Console& console() {
    if (!console_) {
      console_ = std::make_unique<Console>(
          std::make_unique<FakeConsoleHost>(seen_), kInput, kOutput);
    }
    return *console_;
  }
  std::vector<std::string> answers(int count) {
    std::vector<std::string> got;
    for (int i = 0; i < count; ++i) got.push_back(console().readAnswerLine(""));
    return got;
  }

  // Declared before console_ so that it is destroyed after it; the host inside the console holds a
  // reference to this record.
  Seen seen_;
  std::unique_ptr<Console> console_;
};

TEST_F(ConsoleTest, RedirectedAnswersEndAtCrLfOrLfAndAreEditedAsTyped) {
  struct Case {
    std::string input;
    bool lineFeedWaiting;
    std::vector<std::string> answers;
  };
  // In the third input LF ends "A" and then an empty answer. The CR after "B" finds another CR
  // waiting, not a LF, so that CR ends a second empty answer and takes the final LF with it. In
  // the last, the tab starts at column 0 and becomes eight spaces.
  const Case cases[] = {
      {"ONE\r\nTWO\n", true, {"ONE", "TWO"}},
      // The LF of a CR LF that only comes with the next answer is still
      // part of the line end before it.
      {"ONE\r\nTWO\r", false, {"ONE", "TWO"}},
      {"A\n\nB\r\r\n", true, {"A", "", "B", ""}},
      {"AB\bC\r", true, {"AC"}},
      {"\tX\r", true, {"        X"}},
  };
  for (const Case& c : cases) {
    seen_ = Seen{};
    console_.reset();
    seen_.input = c.input;
    seen_.lineFeedWaiting = c.lineFeedWaiting;
    EXPECT_EQ(answers(static_cast<int>(c.answers.size())), c.answers)
        << c.input;
    // Each answer gives back what was read past it.
    EXPECT_EQ(seen_.givenBack, static_cast<int>(c.answers.size()));
  }
}

TEST_F(ConsoleTest, RedirectedInputEndingOrABreakEndsTheAnswer) {
  seen_.input = "PART";
  const auto failure =
      testkit::failureOf([&] { console().readAnswerLine(""); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->failureCode, FailureCode::kInputPastEndOfFile);
  EXPECT_EQ(failure->step, Step::kReadAnswer);
  EXPECT_EQ(seen_.givenBack, 1);
  // The literal is split because a hex escape takes every hex digit after it, and C and D are hex
  // digits.
  seen_.input =
      "AB\x03"
      "CD\r";
  seen_.next = 0;
  EXPECT_THROW(console().readAnswerLine(""), BreakRun);
  EXPECT_EQ(seen_.givenBack, 2);
  // The break byte itself is used up; what follows it stays for the next reader.
  EXPECT_EQ(seen_.input.substr(seen_.next), "CD\r");
}

TEST_F(ConsoleTest, TheTypingShowsOnTheScreenUnlessStandardOutputIsRedirected) {
  struct Case {
    bool outputIsConsole;
    int terminal;
    std::string screen;
    std::string output;
  };
  // The question never appears in the expected text, since reading an answer uses only its length,
  // as the start column. In the second case nothing is echoed, and the whole line goes to the
  // output once it is finished.
  const Case cases[] = {
      {true, kTerminal, "AB\r\n", ""},
      {false, kTerminal, "", "AB\r\n"},
      // No terminal: standard output is the screen.
      {true, -1, "", "AB\r\n"},
  };
  for (const Case& c : cases) {
    seen_ = Seen{};
    console_.reset();
    seen_.outputIsConsole = c.outputIsConsole;
    seen_.terminal = c.terminal;
    seen_.input = "AB\r";
    EXPECT_EQ(console().readAnswerLine("Q? "), "AB");
    EXPECT_EQ(seen_.written[kTerminal], c.screen) << c.outputIsConsole;
    EXPECT_EQ(seen_.written[kOutput], c.output) << c.outputIsConsole;
  }
}

TEST_F(ConsoleTest, TheKeyPromptWaitsForOneKeyAndIsShownAgainAfterAStop) {
  // The first look at a stop comes before the pause and shows nothing.
  seen_.continued = {true, false, true};
  // Two waits pass without a key and the third brings one. The stop seen in between redraws the
  // prompt from the start of its line, without a second pause.
  seen_.promptKeys = {false, false, true};
  console().keyPrompt();
  EXPECT_EQ(seen_.written[kTerminal],
            "\r\nHit any key to return to system"
            "\r\x1b[JHit any key to return to system\r\n");
  EXPECT_EQ(seen_.pauses, 1);
}

TEST_F(ConsoleTest, TheKeyPromptEndsWithoutALineEndWhenNoKeyCame) {
  console().keyPrompt();  // the keyboard ends
  EXPECT_EQ(seen_.written[kTerminal], "\r\nHit any key to return to system");
  seen_.written.clear();
  terminatePending.store(true);
  seen_.promptKeys = {true};
  console().keyPrompt();
  EXPECT_EQ(seen_.written[kTerminal], "\r\nHit any key to return to system");
  // The key is still in the queue: a pending termination ends the prompt before it asks for one.
  EXPECT_EQ(seen_.promptKeys.size(), 1U);
}

TEST_F(ConsoleTest, NoKeyPromptWithoutATerminal) {
  seen_.terminal = -1;
  seen_.promptKeys = {true};
  console().keyPrompt();
  EXPECT_TRUE(seen_.written.empty());
  EXPECT_EQ(seen_.pauses, 0);
}

TEST_F(ConsoleTest, TheKeyboardIsWatchedInItsCaseAndOnlyInTheForeground) {
  struct Case {
    bool inputIsConsole;
    bool foreground;
    int terminal;
    int startsIfRedirected;  // after watchKeyboardIfAnswersRedirected
    int startsAfterTyped;    // and then watchKeyboardAfterTypedAnswers
  };
  // The counts are running totals: in the first case the second call adds no start, as the watcher
  // already runs, while in the second case only that call starts it.
  const Case cases[] = {
      {false, true, kTerminal, 1, 1},  {true, true, kTerminal, 0, 1},
      {false, false, kTerminal, 0, 0}, {true, false, kTerminal, 0, 0},
      {false, true, -1, 0, 0},
  };
  for (const Case& c : cases) {
    seen_ = Seen{};
    console_.reset();
    seen_.inputIsConsole = c.inputIsConsole;
    seen_.foreground = c.foreground;
    seen_.terminal = c.terminal;
    console().watchKeyboardIfAnswersRedirected();
    EXPECT_EQ(seen_.watcherStarts, c.startsIfRedirected) << c.inputIsConsole;
    console().watchKeyboardAfterTypedAnswers();
    EXPECT_EQ(seen_.watcherStarts, c.startsAfterTyped) << c.inputIsConsole;
  }
}

TEST_F(ConsoleTest, QuestionsGoToRedirectedOutputOrTheScreen) {
  console().writeQuestionText("A? ");
  seen_.outputIsConsole = true;
  // Without a new console the changed outputIsConsole would go unnoticed; the record is kept, so
  // both writes can be checked at the end.
  console_.reset();
  console().writeQuestionText("B? ");
  EXPECT_EQ(seen_.written[kOutput], "A? ");
  EXPECT_EQ(seen_.written[kTerminal], "B? ");
}

}  // namespace
}  // namespace drvlib::console
