// The line editor fed key by key, and just enough of a terminal to show what
// it draws: a key script with named keys, a screen that follows the bytes the
// editor writes, and the editor on that screen after the question.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_editor.hpp"

namespace drvlib::testkit::line_editing {

using console::Key;
using console::KeyKind;
using console::LineEditor;

// A key script: bytes stand for themselves, {Name} for the other keys.
inline std::vector<Key> keys(std::string_view script) {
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

inline const std::string kQuestion =
    "Enter target subdirectory (r200, r201, r220, ...) [r2xx]: ";

inline std::string shown(const std::string& line) {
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

}  // namespace drvlib::testkit::line_editing
