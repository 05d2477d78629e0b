#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::console {
namespace {

// A key script: bytes stand for themselves, {Name} for the other keys.
std::vector<Key> keys(std::string_view script) {
  static const std::map<std::string_view, KeyKind> kNames = {
      {"Enter", KeyKind::kEnter},     {"LF", KeyKind::kLineFeed},
      {"BS", KeyKind::kBackspace},    {"Del", KeyKind::kDelete},
      {"Left", KeyKind::kLeft},       {"Right", KeyKind::kRight},
      {"Home", KeyKind::kHome},       {"End", KeyKind::kEnd},
      {"CtrlEnd", KeyKind::kCtrlEnd}, {"Ins", KeyKind::kInsert},
      {"Esc", KeyKind::kEscape},      {"Tab", KeyKind::kTab},
      {"Break", KeyKind::kBreak},     {"Pause", KeyKind::kPause},
      {"Up", KeyKind::kUp},           {"Down", KeyKind::kDown},
      {"PgUp", KeyKind::kPageUp},     {"PgDn", KeyKind::kPageDown},
      {"AltX", KeyKind::kAlt},        {"F1", KeyKind::kFunction},
      {"Unknown", KeyKind::kUnknown},
  };
  std::vector<Key> result;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      result.push_back(
          {KeyKind::kCharacter, static_cast<std::uint8_t>(script[i])});
      continue;
    }
    const std::size_t close = script.find('}', i);
    const auto name = script.substr(i + 1, close - i - 1);
    const auto found = kNames.find(name);
    if (found == kNames.end()) {
      ADD_FAILURE() << "no key named " << name;
      break;
    }
    const std::uint8_t byte = found->second == KeyKind::kAlt        ? 'x'
                              : found->second == KeyKind::kFunction ? 1
                                                                    : 0;
    result.push_back({found->second, byte});
    i = close;
  }
  return result;
}

// Just enough of an xterm to follow what the editor writes: printable
// characters with automatic wrap (including the pending-wrap state of the
// last column), CR, LF as output processing turns it into CR LF, the cursor
// moves ESC[nA/B/C/D and the erases ESC[K and ESC[J. The question sits on the
// bottom row, so a cursor move down stops at the last row that exists, as on
// a real screen; only LF and wrapping make new rows.
class Screen {
 public:
  explicit Screen(std::size_t width) : width_(width), rows_(1, blank()) {}

  void write(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\x1b') {
        i = control(bytes, i);
      } else if (c == '\r') {
        column_ = 0;
        pendingWrap_ = false;
      } else if (c == '\n') {
        column_ = 0;
        pendingWrap_ = false;
        newRow();
      } else if (c >= 0x20 && c <= 0x7E) {
        put(c);
      } else {
        ADD_FAILURE() << "raw byte " << static_cast<int>(c) << " written";
      }
    }
  }

  std::size_t rowCount() const { return rows_.size(); }
  const std::string& row(std::size_t r) const { return rows_[r]; }
  std::size_t cursorRow() const { return row_; }
  std::size_t cursorColumn() const { return column_; }
  bool pendingWrap() const { return pendingWrap_; }

 private:
  std::string blank() const { return std::string(width_, ' '); }

  void newRow() {
    ++row_;
    if (row_ == rows_.size()) rows_.push_back(blank());
  }

  void put(char c) {
    if (pendingWrap_) {
      column_ = 0;
      newRow();
      pendingWrap_ = false;
    }
    rows_[row_][column_] = c;
    if (column_ + 1 == width_) {
      pendingWrap_ = true;
    } else {
      ++column_;
    }
  }

  std::size_t control(std::string_view bytes, std::size_t at) {
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
      ADD_FAILURE() << "unexpected escape sequence";
      return bytes.size();
    }
    std::size_t i = at + 2;
    std::size_t n = 0;
    bool hasNumber = false;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
      n = n * 10 + static_cast<std::size_t>(bytes[i] - '0');
      hasNumber = true;
      ++i;
    }
    if (i == bytes.size()) {
      ADD_FAILURE() << "escape sequence cut off";
      return i;
    }
    if (!hasNumber) n = 1;
    switch (bytes[i]) {
      case 'A':
        row_ -= std::min(n, row_);
        break;
      case 'B':
        row_ = std::min(row_ + n, rows_.size() - 1);
        break;
      case 'C':
        column_ = std::min(column_ + n, width_ - 1);
        break;
      case 'D':
        column_ -= std::min(n, column_);
        break;
      case 'K':
        if (hasNumber) ADD_FAILURE() << "only ESC[K is known";
        rows_[row_].replace(column_, width_ - column_, width_ - column_, ' ');
        break;
      case 'J':
        if (hasNumber) ADD_FAILURE() << "only ESC[J is known";
        rows_[row_].replace(column_, width_ - column_, width_ - column_, ' ');
        for (std::size_t r = row_ + 1; r < rows_.size(); ++r)
          rows_[r] = blank();
        break;
      default:
        ADD_FAILURE() << "unexpected sequence final " << bytes[i];
    }
    pendingWrap_ = false;
    return i;
  }

  std::size_t width_;
  std::vector<std::string> rows_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pendingWrap_ = false;
};

const std::string kQuestion =
    "Enter target subdirectory (r200, r201, r220, ...) [r2xx]: ";

std::string shown(const std::string& line) {
  std::string result;
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    result += byte >= 0x20 && byte <= 0x7E ? c : '?';
  }
  return result;
}

// The editor and the screen it draws on, after the question was written.
class EditorOnScreen {
 public:
  explicit EditorOnScreen(std::size_t width,
                          const std::string& question = kQuestion)
      : question_(question),
        width_(width),
        screen_(width),
        editor_(question.size(), width) {
    screen_.write(question);
  }

  LineEditor::Effect press(Key key) {
    auto effect = editor_.feed(key);
    screen_.write(effect.screen);
    return effect;
  }

  // Presses the keys and counts the bells.
  int press(std::string_view script) {
    int bells = 0;
    for (const Key& key : keys(script)) bells += press(key).bell ? 1 : 0;
    return bells;
  }

  const LineEditor& editor() const { return editor_; }
  Screen& screen() { return screen_; }

  // The screen shows the question and the line wrapped at the width, nothing
  // below, and the cursor stands at the editor's cursor.
  void expectShowsLine() const {
    expectShowsText(question_ + shown(editor_.line()));
    const std::size_t at = question_.size() + editor_.cursor();
    EXPECT_FALSE(screen_.pendingWrap());
    EXPECT_EQ(screen_.cursorRow(), at / width_);
    EXPECT_EQ(screen_.cursorColumn(), at % width_);
  }

  void expectShowsText(const std::string& text) const {
    for (std::size_t r = 0; r < screen_.rowCount(); ++r) {
      std::string want =
          r * width_ < text.size() ? text.substr(r * width_, width_) : "";
      want.resize(width_, ' ');
      EXPECT_EQ(screen_.row(r), want) << "row " << r;
    }
    EXPECT_GE(screen_.rowCount() * width_, text.size());
  }

 private:
  std::string question_;
  std::size_t width_;
  Screen screen_;
  LineEditor editor_;
};

struct EditCase {
  const char* name;
  const char* script;
  std::string line;
  std::size_t cursor;
  bool insertMode = false;
  int bells = 0;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.script; }

class LineEditing : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, GivesLineAndScreen) {
  const EditCase& c = GetParam();
  EditorOnScreen session(80);
  EXPECT_EQ(session.press(c.script), c.bells);
  EXPECT_EQ(session.editor().line(), c.line);
  EXPECT_EQ(session.editor().cursor(), c.cursor);
  EXPECT_EQ(session.editor().insertMode(), c.insertMode);
  session.expectShowsLine();
}

const std::string kSpaces8(8, ' ');

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditing,
    testing::Values(
        EditCase{"Typing", "abc", "abc", 3},
        EditCase{"OverwriteReplaces", "abcd{Home}XY", "XYcd", 2},
        EditCase{"OverwriteExtendsAtEnd", "abc{Left}XYZ", "abXYZ", 5},
        EditCase{"InsertPushesRight", "abcd{Home}{Ins}XY", "XYabcd", 2, true},
        EditCase{"InsToggles", "ab{Home}{Ins}{Ins}X", "Xb", 1},
        EditCase{"LeftSetsOverwrite", "abc{Ins}{Left}X", "abX", 3},
        EditCase{"HomeSetsOverwrite", "abc{Ins}{Home}X", "Xbc", 1},
        EditCase{"EndSetsOverwrite", "abc{Left}{Ins}{End}{Left}X", "abX", 3},
        EditCase{"RightSetsOverwrite", "abc{Home}{Ins}{Right}X", "aXc", 2},
        EditCase{"EscSetsOverwrite", "ab{Ins}{Esc}cd{Home}X", "Xd", 1},
        EditCase{"EndMovesToEnd", "abc{Home}{End}d", "abcd", 4},
        EditCase{"LeftAtStartStays", "{Left}a", "a", 1},
        EditCase{"RightAtEndAddsSpace", "ab{Right}c", "ab c", 4},
        EditCase{"DelUnderCursor", "abcd{Home}{Right}{Del}", "acd", 1},
        EditCase{"DelAtEndDoesNothing", "ab{Del}", "ab", 2},
        EditCase{"BackspaceLeftOfCursor", "abcd{Left}{BS}", "abd", 2},
        EditCase{"BackspaceAtStartQuiet", "ab{Home}{BS}", "ab", 0},
        EditCase{"BackspaceKeepsInsert", "abc{Ins}{BS}X", "abX", 3, true},
        EditCase{"EscDeletesLine", "abc{Left}{Esc}", "", 0},
        EditCase{"EscThenTyping", "abc{Esc}de", "de", 2},
        EditCase{"CtrlEndCutsRest", "abcdef{Home}{Right}{Right}{CtrlEnd}", "ab",
                 2},
        EditCase{"CtrlEndKeepsInsert", "abc{Home}{Ins}{CtrlEnd}xy", "xy", 2,
                 true},
        EditCase{"TabAtZero", "{Tab}x", kSpaces8 + "x", 9},
        EditCase{"TabAtThree", "abc{Tab}x", "abc     x", 9},
        EditCase{"TabAtEight", "abcdefgh{Tab}", "abcdefgh" + kSpaces8, 16},
        EditCase{"TabOverwrites", "abcdefghij{Home}{Right}{Tab}", "a       ij",
                 8},
        EditCase{"TabOverwritePastEnd", "abcdef{Home}{Right}{Right}{Tab}",
                 "ab      ", 8},
        EditCase{"TabInserts", "abc{Home}{Right}{Ins}{Tab}", "a       bc", 8,
                 true},
        EditCase{"ControlBytesEntered", "a\x01\x1b\x7f\xe9z",
                 "a\x01\x1b\x7f\xe9z", 6},
        EditCase{"IgnoredKeys", "a{F1}{LF}{Pause}b", "ab", 2},
        EditCase{"RefusedKeys", "ab{Up}{Down}{PgUp}{PgDn}{AltX}{Unknown}c",
                 "abc", 3, false, 6},
        EditCase{"RefusedKeysKeepInsert", "ab{Home}{Ins}{Up}c", "cab", 1, true,
                 1}),
    [](const testing::TestParamInfo<EditCase>& param) {
      return std::string(param.param.name);
    });

TEST(LineEditorLimit, CharacterAfter255IsRefused) {
  EditorOnScreen session(80);
  EXPECT_EQ(session.press(std::string(255, 'a')), 0);
  EXPECT_EQ(session.press("b"), 1);
  EXPECT_EQ(session.editor().line(), std::string(255, 'a'));
  // Overwriting inside a full line is fine; inserting is not.
  EXPECT_EQ(session.press("{Home}b{Ins}c"), 1);
  EXPECT_EQ(session.editor().line(), "b" + std::string(254, 'a'));
  EXPECT_EQ(session.press("{Right}{End}{Right}"), 1);
  EXPECT_EQ(session.editor().line().size(), 255U);
  session.expectShowsLine();
}

TEST(LineEditorLimit, TabEntersWhatFitsThenRings) {
  EditorOnScreen overwrite(80);
  overwrite.press(std::string(250, 'a'));
  EXPECT_EQ(overwrite.press("{Tab}"), 1);  // 6 wanted, 5 fit
  EXPECT_EQ(overwrite.editor().line(),
            std::string(250, 'a') + std::string(5, ' '));
  overwrite.expectShowsLine();

  EditorOnScreen insert(80);
  insert.press(std::string(253, 'a'));
  EXPECT_EQ(insert.press("{Home}{Ins}{Tab}"), 1);  // 8 wanted, 2 fit
  EXPECT_EQ(insert.editor().line(), "  " + std::string(253, 'a'));
  EXPECT_EQ(insert.editor().cursor(), 2U);
  insert.expectShowsLine();

  EditorOnScreen full(80);
  full.press(std::string(255, 'a'));
  EXPECT_EQ(full.press("{Tab}"), 1);
  EXPECT_EQ(full.editor().line(), std::string(255, 'a'));
}

TEST(LineEditorEnd, EnterFinishesWithCursorAfterText) {
  EditorOnScreen session(80);
  session.press("abc{Home}{Ins}def");
  const auto effect = session.press(Key{KeyKind::kEnter});
  EXPECT_TRUE(effect.finished);
  EXPECT_FALSE(effect.broken);
  EXPECT_FALSE(session.editor().insertMode());
  EXPECT_EQ(session.editor().line(), "defabc");
  EXPECT_EQ(session.editor().cursor(), 6U);
  session.expectShowsLine();
}

TEST(LineEditorEnd, BreakMovesToEndOfText) {
  EditorOnScreen session(80);
  session.press("abcdef{Home}{Right}");
  const auto effect = session.press(Key{KeyKind::kBreak});
  EXPECT_TRUE(effect.broken);
  EXPECT_FALSE(effect.finished);
  EXPECT_EQ(session.editor().line(), "abcdef");
  session.screen().write("*Break*");
  EXPECT_EQ(session.screen().row(0).substr(0, 71), kQuestion + "abcdef*Break*");
}

// What the caller writes after Enter or a break follows the whole text, also
// when the text ends exactly at the right margin or the cursor stood rows
// above the end.
TEST(LineEditorEnd, LineEndFollowsTextAtEveryLength) {
  for (std::size_t length : {0U, 1U, 21U, 22U, 23U, 101U, 102U, 150U}) {
    for (const char* finish : {"{Enter}", "{Break}"}) {
      SCOPED_TRACE(testing::Message() << length << ' ' << finish);
      EditorOnScreen session(80);
      session.press(std::string(length, 'x') + "{Home}" + finish);
      session.screen().write("\r\n+");
      const std::string text = kQuestion + std::string(length, 'x');
      const std::size_t lastRow = (text.size() - 1) / 80;
      session.expectShowsText(
          text + std::string((80 - text.size() % 80) % 80, ' ') + "+");
      EXPECT_EQ(session.screen().cursorRow(), lastRow + 1);
      EXPECT_EQ(session.screen().cursorColumn(), 1U);
    }
  }
}

TEST(LineEditorScreen, EditsAcrossTheWrap) {
  EditorOnScreen session(80);
  // 22 characters fill the question's row; the rest wrap to the next one.
  session.press("0123456789abcdefghijKLMNOPQRSTUVWXYZ");
  session.expectShowsLine();
  session.press("{Home}{Ins}**");  // pushes the text over the margin
  session.expectShowsLine();
  EXPECT_EQ(session.screen().row(1).substr(0, 16), "KLMNOPQRSTUVWXYZ");
  session.press(
      "{End}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}"
      "{Left}{Left}{Left}{Left}{Left}{Left}{Left}");
  EXPECT_EQ(session.editor().cursor(), 22U);  // first column of row 1
  session.expectShowsLine();
  session.press("{BS}{BS}{BS}");  // joins back over the margin
  session.expectShowsLine();
  session.press("{Left}{Del}{Del}{Right}{Ins}+{Ins}-");
  session.expectShowsLine();
  EXPECT_EQ(session.editor().line(), "**0123456789abcdefL+-NOPQRSTUVWXYZ");
}

TEST(LineEditorScreen, ShortenedLineLeavesNothingBehind) {
  EditorOnScreen session(80);
  session.press(std::string(200, 'w'));  // four rows
  session.expectShowsLine();
  session.press("{Home}{Right}{Right}{Right}{CtrlEnd}");
  session.expectShowsLine();
  session.press(std::string(150, 'v') + "{Esc}");
  session.expectShowsLine();
  EXPECT_EQ(session.screen().cursorRow(), 0U);
}

TEST(LineEditorScreen, TextEndingAtMarginPutsCursorOnNextRow) {
  EditorOnScreen session(80);
  session.press(std::string(22, 'm'));
  session.expectShowsLine();
  EXPECT_EQ(session.screen().cursorRow(), 1U);
  EXPECT_EQ(session.screen().cursorColumn(), 0U);
  session.press("{BS}{Right}{Home}{End}");
  session.expectShowsLine();
}

TEST(LineEditorScreen, NonPrintableBytesShowAsQuestionMarks) {
  EditorOnScreen session(80);
  const auto effect = session.press(Key{KeyKind::kCharacter, 0x07});
  EXPECT_EQ(effect.screen, "?");
  session.press("\x1b[2J\x9b\xff{Home}{Ins}\r");
  EXPECT_EQ(session.editor().line(), "\r\x07\x1b[2J\x9b\xff");
  session.expectShowsLine();
}

// A question that ends exactly at the right margin leaves the terminal
// waiting to wrap; the answer starts on the next row.
TEST(LineEditorScreen, QuestionFillingTheRow) {
  EditorOnScreen session(29);  // the question fills two rows exactly
  session.press("ab{Home}");
  session.expectShowsLine();
  EXPECT_EQ(session.screen().cursorRow(), 2U);
  session.press("{Esc}");
  session.expectShowsLine();

  EditorOnScreen empty(29);
  empty.press("{Enter}");
  empty.screen().write("\r\n+");
  EXPECT_EQ(empty.screen().cursorRow(), 2U);
  EXPECT_EQ(empty.screen().row(2).substr(0, 1), "+");
}

// Random editing at several widths: after every key the screen shows the
// line and the cursor where the editor has it.
TEST(LineEditorScreen, RandomEditingKeepsScreenInStep) {
  const std::vector<Key> pool = {
      {KeyKind::kCharacter, 'a'}, {KeyKind::kCharacter, 'b'},
      {KeyKind::kCharacter, 'c'}, {KeyKind::kCharacter, 0x01},
      {KeyKind::kLeft, 0},        {KeyKind::kRight, 0},
      {KeyKind::kHome, 0},        {KeyKind::kEnd, 0},
      {KeyKind::kDelete, 0},      {KeyKind::kBackspace, 0},
      {KeyKind::kInsert, 0},      {KeyKind::kTab, 0},
      {KeyKind::kCtrlEnd, 0},     {KeyKind::kEscape, 0},
      {KeyKind::kUp, 0},
  };
  std::mt19937 random(20240501);
  for (std::size_t width : {80U, 23U, 29U, 10U}) {
    EditorOnScreen session(width);
    for (int step = 0; step < 3000; ++step) {
      // Esc and Ctrl+End seldom, so that long lines build up.
      std::size_t pick = random() % (pool.size() * 4);
      if (pick >= pool.size()) pick %= pool.size() - 2;
      session.press(pool[pick]);
      SCOPED_TRACE(testing::Message() << "width " << width << " step " << step);
      session.expectShowsLine();
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace drvlib::console
