#include "console/answer_loop.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "breaks/break_check.hpp"
#include "failure/failure.hpp"
#include "support/failure_of.hpp"

namespace drvlib::console {
namespace {

Key typed(char c) {
  return {KeyKind::kCharacter, static_cast<std::uint8_t>(c)};
}
const Key kEnter = plainKey(KeyKind::kEnter);
const Key kLeft = plainKey(KeyKind::kLeft);
const Key kPause = plainKey(KeyKind::kPause);
const Key kInsert = plainKey(KeyKind::kInsert);
const Key kSuspend = plainKey(KeyKind::kSuspend);

// Each read gives the next batch of keys, after its action (a signal, a
// stop); once the script is out the keyboard has ended.
struct Read {
  std::vector<Key> keys;
  std::function<void()> before = [] {};
};

class ScriptedKeys final : public KeySource {
 public:
  explicit ScriptedKeys(std::deque<Read> reads) : reads_(std::move(reads)) {}
  std::vector<Key> nextKeys(int timeoutMs, bool& ended) override {
    EXPECT_EQ(timeoutMs, 50);
    // An exhausted script reports the end on every further read, so a loop that missed its Enter
    // fails instead of spinning forever.
    if (reads_.empty()) {
      ended = true;
      return {};
    }
    Read read = std::move(reads_.front());
    reads_.pop_front();
    read.before();
    return read.keys;
  }

 private:
  std::deque<Read> reads_;
};

struct RecordingScreen final : AnswerScreen {
  std::string bytes;
  int suspends = 0;
  bool continued = false;
  bool show(const LineEditor::Effect& effect) override {
    bytes += effect.screen;
    if (effect.bell) bytes += "<bell>";
    if (effect.broken) throw BreakRun{};
    return effect.finished;
  }
  void write(std::string_view more) override { bytes += more; }
  // Reading clears the flag, so one stop causes one redraw.
  bool backFromStop() override { return std::exchange(continued, false); }
  void suspend() override { ++suspends; }
};

class TypedAnswer : public testing::Test {
 protected:
  // The pending break outlives the fixture and would otherwise end the next test's read.
  ~TypedAnswer() override { breakPending = false; }

  std::string read(std::deque<Read> reads) {
    ScriptedKeys keys(std::move(reads));
    return readTypedAnswer(editor_, keys, screen_, "Q? ");
  }

  LineEditor editor_{3, 80};
  RecordingScreen screen_;
};

TEST_F(TypedAnswer, KeysAreEditedUntilEnterAndWhatFollowsIsNotTaken) {
  EXPECT_EQ(read({{{typed('a'), typed('c')}},
                  {},
                  {{kLeft, typed('b'), kEnter, typed('x')}}}),
            "ab");
  // Typing overwrites; Enter with the cursor at the end moves nothing.
  EXPECT_EQ(screen_.bytes, "ac\x1b[1Db");
}

TEST_F(TypedAnswer, APauseHaltsTheTypingUntilAKeyOtherThanIns) {
  // The x only ends the first pause, so b is typed. In the second, Ins changes nothing, the first
  // Enter resumes without finishing, and the last one ends the line.
  EXPECT_EQ(read({{{typed('a'), kPause, typed('x'), typed('b')}},
                  {{kPause}},
                  {{kInsert, plainKey(KeyKind::kEnter), typed('c'), kEnter}}}),
            "abc");
}

TEST_F(TypedAnswer, TheSuspendKeyStopsTheProcessAndTypesNothing) {
  EXPECT_EQ(read({{{typed('a'), kSuspend, typed('b'), kEnter}}}), "ab");
  EXPECT_EQ(screen_.suspends, 1);
}

TEST_F(TypedAnswer, BackFromAStopTheQuestionAndTheAnswerAreDrawnAgain) {
  read({{{typed('a'), typed('b'), kLeft}},
        {{}, [this] { screen_.continued = true; }},
        {{kEnter}}});
  // The redraw puts the cursor back one column, onto b; the final move right is Enter going to the
  // end of the text.
  EXPECT_EQ(screen_.bytes, "ab\x1b[1D\r\x1b[JQ? ab\x1b[1D\x1b[1C");
}

TEST_F(TypedAnswer, ABreakFromOutsideLeavesTheCursorAfterTheText) {
  EXPECT_THROW(read({{{typed('a'), typed('b'), kLeft, kLeft}},
                     {{}, [] { requestBreak(); }},
                     {{typed('x')}}}),
               BreakRun);
  // Two Lefts put the cursor on a, hence the move of two columns; the x is never read.
  EXPECT_EQ(screen_.bytes, "ab\x1b[1D\x1b[1D\x1b[2C");
}

TEST_F(TypedAnswer, TheKeyboardEndingFirstIsInputPastEndOfFile) {
  const auto failure = testkit::failureOf([&] { read({{{typed('a')}}}); });
  ASSERT_TRUE(failure) << "no failure";
  EXPECT_EQ(failure->failureCode, FailureCode::kInputPastEndOfFile);
  EXPECT_EQ(failure->step, Step::kReadAnswer);
}

}  // namespace
}  // namespace drvlib::console
