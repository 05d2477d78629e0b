#include "support/line_editor_screen.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_editor.hpp"

namespace drvlib::console {
namespace {

using testkit::line_editing::EditorOnScreen;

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
