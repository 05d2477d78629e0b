// The console line editing of an answer, as a pure state machine: it is fed
// keys one at a time and tells what to show on the screen, whether the bell
// sounds, and when the line is finished or abandoned by a break. The same
// editor serves keys typed at a terminal and the bytes of redirected input.
#pragma once

#include <cstddef>
#include <string>

#include "console/key.hpp"

namespace drvlib::console {

inline constexpr std::size_t kMaxAnswerLength = 255;

class LineEditor {
 public:
  // `startColumn` is the screen column (0-based) where the answer begins,
  // right after the question; `screenWidth` the terminal's width in columns.
  LineEditor(std::size_t startColumn, std::size_t screenWidth);

  struct Effect {
    std::string screen;     // bytes that bring the screen in line with the line
    bool bell = false;      // the key was refused
    bool finished = false;  // Enter: line() is the answer line
    bool broken = false;    // Ctrl+C: the cursor was moved to the end first
  };

  // After an Effect that is finished or broken the line is done: the screen
  // cursor stands right after the whole text (in the terminal's own
  // pending-wrap state when the text ends exactly at the right margin), so
  // whatever the caller writes next follows the text. Feed no further keys.
  Effect feed(Key key);

  // The bytes that draw the whole line anew, right after its question, and
  // put the cursor where it stood: for a screen that was given to another
  // program in between (the process was suspended).
  std::string redraw();

  const std::string& line() const { return line_; }
  std::size_t cursor() const { return cursor_; }
  bool insertMode() const { return insertMode_; }

 private:
  std::size_t startColumn_;
  std::size_t screenWidth_;
  std::string line_;
  std::size_t cursor_ = 0;
  bool insertMode_ = false;
  // Where the terminal's cursor stands, as a position in the line. With
  // `pendingWrap_` the text written last ended at the right margin and the
  // terminal has not moved to the next row yet.
  std::size_t screenPos_ = 0;
  bool pendingWrap_ = false;

  bool typeCharacter(char c, std::string& out);
  bool typeTab(std::string& out);
  void render(std::size_t from, std::size_t to, std::size_t oldLength,
              std::string& out);
  void moveTo(std::size_t target, std::string& out);
  void settleWrap(std::string& out);
  void leaveAtEnd(std::string& out);
};

}  // namespace drvlib::console
