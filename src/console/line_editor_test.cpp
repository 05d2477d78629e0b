/*
 * Runs scripted keys through the line editor and checks the answer line, the cursor, insert mode,
 * the bells and what an 80-column screen shows. A table of cases covers single keys and short
 * mixes, each on a new editor and screen. Separate tests cover the length limit and the two ways a
 * line ends, after which text written straight to the screen must follow the answer.
 */
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/line_editor_screen.hpp"

namespace drvlib::console {
namespace {

using testkit::line_editing::EditorOnScreen;
using testkit::line_editing::kQuestion;

// The script types characters as they are and names other keys in braces. The last two fields
// default to overwrite mode and no bell, so a plain case stops at the cursor.
struct EditCase {
  const char* name;
  const char* script;
  std::string line;
  std::size_t cursor;
  bool insertMode = false;
  int bells = 0;
};

// GoogleTest finds this by the argument's type when it prints a failing case, so it must stay in
// EditCase's namespace.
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

// A full tab stop. Stops count from the start of the line, not of the screen row: the first Tab
// gives 8 spaces although the question already takes 58 columns.
const std::string kSpaces8(8, ' ');

// Left, Right, Home, End and Esc go back to overwriting, while Backspace, Ctrl+End, Tab and a
// refused key keep insert mode. Tab at position 1 of abcdefghij writes 7 spaces over b to h. F1,
// LF and Pause pass silently; the six refused keys ring once each.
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
      // GoogleTest makes this part of the test's name, so it must be unique and made of letters
      // and digits.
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
  // The first Right moves within the text, End goes to position 255, and the last Right, which
  // would add a space there, rings.
  EXPECT_EQ(session.press("{Right}{End}{Right}"), 1);
  EXPECT_EQ(session.editor().line().size(), 255U);
  session.expectShowsLine();
}

// One Tab rings once, however many of its spaces are refused: from 250 the next stop is 256, one
// past the limit.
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
  // 58 columns of question, 6 of answer and 7 of the mark make 71; had the cursor stayed at
  // position 1, the mark would cover bcdef.
  EXPECT_EQ(session.screen().row(0).substr(0, 71), kQuestion + "abcdef*Break*");
}

// What the caller writes after Enter or a break follows the whole text, also
// when the text ends exactly at the right margin or the cursor stood rows
// above the end.
TEST(LineEditorEnd, LineEndFollowsTextAtEveryLength) {
  // After 58 columns of question, 22 and 102 end exactly at the margin of the first and second
  // row; 21, 23 and 101 lie beside them.
  for (std::size_t length : {0U, 1U, 21U, 22U, 23U, 101U, 102U, 150U}) {
    for (const char* finish : {"{Enter}", "{Break}"}) {
      SCOPED_TRACE(testing::Message() << length << ' ' << finish);
      EditorOnScreen session(80);
      session.press(std::string(length, 'x') + "{Home}" + finish);
      session.screen().write("\r\n+");
      const std::string text = kQuestion + std::string(length, 'x');
      // Less one, so that 80 characters still end on row 0.
      const std::size_t lastRow = (text.size() - 1) / 80;
      // Spaces fill the last row, so the + opens the next: 81 characters take 79 spaces, and 80
      // take none thanks to the outer remainder.
      session.expectShowsText(
          text + std::string((80 - text.size() % 80) % 80, ' ') + "+");
      EXPECT_EQ(session.screen().cursorRow(), lastRow + 1);
      EXPECT_EQ(session.screen().cursorColumn(), 1U);
    }
  }
}

}  // namespace
}  // namespace drvlib::console
