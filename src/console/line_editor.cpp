// The console line editing of an answer.
//
// The answer is drawn from `startColumn` on and wraps over as many rows as it
// needs; a position p of the line stands at row (startColumn + p) / width,
// column (startColumn + p) % width, counted from the question's row. The
// editor keeps track of where the terminal's cursor stands and reaches every
// place by relative moves, so it works on whatever row the question sits.
// Sequences written (xterm / VT100, output processing on):
//   ESC [ n A   cursor up n rows          ESC [ n B   cursor down n rows
//   ESC [ n C   cursor right n columns    ESC [ n D   cursor left n columns
//   CR          to column 0               CR LF       to column 0 of the next
//                                                     row (made when missing)
//   ESC [ J     erase from the cursor to the end of the screen
// A character written in the last column leaves the terminal in its
// pending-wrap state: the cursor still shows in that column and only the next
// character goes to the next row. The editor then writes CR LF, so that the
// cursor really stands at the start of the next row before it moves or
// erases; an erase in the pending-wrap state would blank the last character.
#include "console/line_editor.hpp"

#include <algorithm>

namespace drvlib::console {

namespace {

constexpr std::size_t kTabStop = 8;
constexpr std::size_t kDefaultWidth = 80;

// A byte outside 32..126 written raw would act on the terminal (a control
// byte, or part of a multi-byte character): it shows as one '?' column while
// the line keeps the real byte.
char glyph(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7E ? c : '?';
}

void appendMove(std::string& out, std::size_t count, char direction) {
  out += "\x1b[";
  out += std::to_string(count);
  out += direction;
}

}  // namespace

LineEditor::LineEditor(std::size_t startColumn, std::size_t screenWidth)
    : startColumn_(startColumn),
      screenWidth_(screenWidth == 0 ? kDefaultWidth : screenWidth),
      // A question that ends exactly at the right margin leaves the terminal
      // waiting to wrap.
      pendingWrap_(startColumn > 0 && startColumn % screenWidth_ == 0) {}

LineEditor::Effect LineEditor::feed(Key key) {
  Effect effect;
  std::string& out = effect.screen;
  switch (key.kind) {
    case KeyKind::kCharacter:
      effect.bell = !typeCharacter(static_cast<char>(key.byte), out);
      break;
    case KeyKind::kTab:
      effect.bell = !typeTab(out);
      break;
    case KeyKind::kEnter:
      insertMode_ = false;
      leaveAtEnd(out);
      effect.finished = true;
      return effect;
    case KeyKind::kBreak:
      leaveAtEnd(out);
      effect.broken = true;
      return effect;
    case KeyKind::kBackspace:
      if (cursor_ > 0) {
        const std::size_t oldLength = line_.size();
        --cursor_;
        line_.erase(cursor_, 1);
        render(cursor_, line_.size(), oldLength, out);
      }
      break;
    case KeyKind::kDelete:
      if (cursor_ < line_.size()) {
        const std::size_t oldLength = line_.size();
        line_.erase(cursor_, 1);
        render(cursor_, line_.size(), oldLength, out);
      }
      break;
    case KeyKind::kCtrlEnd:
      if (cursor_ < line_.size()) {
        const std::size_t oldLength = line_.size();
        line_.resize(cursor_);
        render(cursor_, cursor_, oldLength, out);
      }
      break;
    case KeyKind::kEscape:
      insertMode_ = false;
      if (!line_.empty()) {
        const std::size_t oldLength = line_.size();
        line_.clear();
        cursor_ = 0;
        render(0, 0, oldLength, out);
      }
      break;
    case KeyKind::kLeft:
      insertMode_ = false;
      if (cursor_ > 0) --cursor_;
      moveTo(cursor_, out);
      break;
    case KeyKind::kRight:
      insertMode_ = false;
      if (cursor_ < line_.size()) {
        ++cursor_;
        moveTo(cursor_, out);
      } else {
        // At the end of the line Right enters a space.
        effect.bell = !typeCharacter(' ', out);
      }
      break;
    case KeyKind::kHome:
      insertMode_ = false;
      cursor_ = 0;
      moveTo(cursor_, out);
      break;
    case KeyKind::kEnd:
      insertMode_ = false;
      cursor_ = line_.size();
      moveTo(cursor_, out);
      break;
    case KeyKind::kInsert:
      insertMode_ = !insertMode_;
      break;
    case KeyKind::kLineFeed:
    case KeyKind::kFunction:
    case KeyKind::kPause:    // taken before it reaches the line
    case KeyKind::kSuspend:  // likewise
      break;
    case KeyKind::kUp:
    case KeyKind::kDown:
    case KeyKind::kPageUp:
    case KeyKind::kPageDown:
    case KeyKind::kAlt:
    case KeyKind::kUnknown:
      effect.bell = true;
      break;
  }
  // The cursor is shown where the next character goes.
  settleWrap(out);
  return effect;
}

// Overwrite mode replaces the character under the cursor; at the end of the
// line, and in insert mode, the line grows, up to its limit.
bool LineEditor::typeCharacter(char c, std::string& out) {
  const std::size_t oldLength = line_.size();
  const std::size_t at = cursor_;
  if (!insertMode_ && at < oldLength) {
    line_[at] = c;
    ++cursor_;
    render(at, at + 1, oldLength, out);
    return true;
  }
  if (oldLength >= kMaxAnswerLength) return false;
  line_.insert(at, 1, c);
  ++cursor_;
  render(at, line_.size(), oldLength, out);
  return true;
}

// Tab types spaces up to the next multiple of 8, each like a typed space: in
// overwrite mode they replace what stands there, in insert mode they push the
// rest of the line right. As many as the limit allows are entered; when not
// all of them fit, the bell sounds.
bool LineEditor::typeTab(std::string& out) {
  const std::size_t oldLength = line_.size();
  const std::size_t at = cursor_;
  const std::size_t wanted = kTabStop - at % kTabStop;
  const std::size_t room =
      insertMode_ ? kMaxAnswerLength - oldLength : kMaxAnswerLength - at;
  const std::size_t count = std::min(wanted, room);
  if (count > 0) {
    if (insertMode_) {
      line_.insert(at, count, ' ');
    } else {
      line_.replace(at, std::min(count, oldLength - at), count, ' ');
    }
    cursor_ = at + count;
    render(at, insertMode_ ? line_.size() : at + count, oldLength, out);
  }
  return count == wanted;
}

// Draws the line from `from` up to `to`, erases what a shortened line left
// behind, and puts the cursor at `cursor_`. `to` is the end of the line
// whenever the line got shorter.
void LineEditor::render(std::size_t from, std::size_t to, std::size_t oldLength,
                        std::string& out) {
  // Writing on from a pending wrap is fine: the terminal wraps by itself.
  if (screenPos_ != from) moveTo(from, out);
  for (std::size_t i = from; i < to; ++i) out += glyph(line_[i]);
  if (to > from) {
    screenPos_ = to;
    pendingWrap_ = (startColumn_ + to) % screenWidth_ == 0;
  }
  if (line_.size() < oldLength) {
    settleWrap(out);
    out += "\x1b[J";
  }
  moveTo(cursor_, out);
}

void LineEditor::moveTo(std::size_t target, std::string& out) {
  if (target == screenPos_) return;
  settleWrap(out);
  const std::size_t from = startColumn_ + screenPos_;
  const std::size_t to = startColumn_ + target;
  const std::size_t fromRow = from / screenWidth_;
  const std::size_t toRow = to / screenWidth_;
  const std::size_t fromColumn = from % screenWidth_;
  const std::size_t toColumn = to % screenWidth_;
  if (toRow < fromRow) appendMove(out, fromRow - toRow, 'A');
  if (toRow > fromRow) appendMove(out, toRow - fromRow, 'B');
  if (toColumn == 0 && fromColumn != 0) {
    out += '\r';
  } else if (toColumn > fromColumn) {
    appendMove(out, toColumn - fromColumn, 'C');
  } else if (toColumn < fromColumn) {
    appendMove(out, fromColumn - toColumn, 'D');
  }
  screenPos_ = target;
}

// Ends a pending wrap: the cursor goes to the start of the next row, where
// the position after the margin stands.
void LineEditor::settleWrap(std::string& out) {
  if (!pendingWrap_) return;
  out += "\r\n";
  pendingWrap_ = false;
}

std::string LineEditor::redraw() {
  // The screen holds nothing of the line yet: the question has just been
  // written again, and the terminal stands right after it.
  std::string out;
  screenPos_ = 0;
  pendingWrap_ = startColumn_ > 0 && startColumn_ % screenWidth_ == 0;
  render(0, line_.size(), 0, out);
  settleWrap(out);
  return out;
}

// Puts the screen cursor right after the whole text. A text that ends at the
// right margin gets its last character written once more, which leaves the
// terminal waiting to wrap: the line end the caller writes next then moves to
// the next row, with no empty row between.
void LineEditor::leaveAtEnd(std::string& out) {
  cursor_ = line_.size();
  if (pendingWrap_ && screenPos_ == cursor_) return;
  if (cursor_ > 0 && (startColumn_ + cursor_) % screenWidth_ == 0) {
    moveTo(cursor_ - 1, out);
    out += glyph(line_[cursor_ - 1]);
    screenPos_ = cursor_;
    pendingWrap_ = true;
    return;
  }
  moveTo(cursor_, out);
}

}  // namespace drvlib::console
