// The screen a pseudo-terminal shows, rebuilt from the bytes sent to it,
// and the control characters of a byte string made visible for failure
// messages (both declared with PtyDriver, which feeds the screen).
#include <algorithm>
#include <cstdio>

#include "e2e/pty_driver.hpp"

namespace drvlib::testkit {

// --- ScreenModel ------------------------------------------------------------

std::string& ScreenModel::currentRow() {
  if (rows_.size() <= row_) rows_.resize(row_ + 1);
  return rows_[row_];
}

// Wrapping is deferred: with a width of 80, the 80th character stays at column 79 and only sets
// pendingWrap_, and the 81st goes to column 0 of the next row. A full line followed by CR LF
// therefore leaves no blank row.
void ScreenModel::put(char c) {
  if (pendingWrap_) {
    pendingWrap_ = false;
    column_ = 0;
    ++row_;
  }
  std::string& row = currentRow();
  // Cursor moves can leave the column beyond the row's stored end, so the gap is filled with
  // blanks.
  if (row.size() <= column_) row.resize(column_ + 1, ' ');
  row[column_] = c;
  if (column_ + 1 >= width_) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

void ScreenModel::control(unsigned char byte) {
  switch (byte) {
    case '\r':
      column_ = 0;
      pendingWrap_ = false;
      break;
    case '\n':
      ++row_;
      // Creates the row even if nothing is printed on it, so that text() shows it.
      currentRow();
      pendingWrap_ = false;
      break;
    case '\b':
      if (column_ > 0) --column_;
      pendingWrap_ = false;
      break;
    case '\t':
      // On to the next multiple of 8, held at the last column: 3 goes to 8, 8 to 16, and 77 at
      // width 80 to 79.
      column_ = std::min(width_ - 1, (column_ / 8 + 1) * 8);
      pendingWrap_ = false;
      break;
    case '\a':
      ++bells_;
      break;
    default:
      break;
  }
}

void ScreenModel::finishSequence(char final) {
  std::size_t count = 0;
  for (const char c : parameters_) {
    // Only a leading number counts: "12;5" gives 12, and "?25" gives 0.
    if (c < '0' || c > '9') break;
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  // A missing or zero count still moves by one; J and K test the raw count, where 0 means erasing
  // from the cursor onwards.
  const std::size_t moves = std::max<std::size_t>(count, 1);
  pendingWrap_ = false;
  switch (final) {
    case 'A':
      // The indices are unsigned, so the move is capped to stop at row 0 instead of wrapping
      // round.
      row_ -= std::min(row_, moves);
      break;
    case 'B':
      row_ += moves;
      currentRow();
      break;
    case 'C':
      column_ = std::min(width_ - 1, column_ + moves);
      break;
    case 'D':
      column_ -= std::min(column_, moves);
      break;
    case 'J':
      if (count == 0) {
        std::string& row = currentRow();
        if (row.size() > column_) row.resize(column_);
        rows_.resize(row_ + 1);
      }
      break;
    case 'K':
      if (count == 0) {
        std::string& row = currentRow();
        if (row.size() > column_) row.resize(column_);
      }
      break;
    default:
      break;
  }
}

// The state and parameters outlive the call, so an escape sequence may be split between two reads.
void ScreenModel::feed(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kGround:
        if (byte == 0x1B) {
          state_ = State::kEscape;
        } else if (byte < 0x20 || byte == 0x7F) {
          control(byte);
        } else {
          put(c);
        }
        break;
      case State::kEscape:
        if (c == '[') {
          state_ = State::kCsi;
          parameters_.clear();
        } else {
          state_ = State::kGround;  // a two-byte sequence, passed over
        }
        break;
      case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7E) {
          finishSequence(c);
          state_ = State::kGround;
        } else {
          parameters_ += c;
        }
        break;
    }
  }
}

std::string ScreenModel::row(std::size_t index) const {
  if (index >= rows_.size()) return {};
  std::string text = rows_[index];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::optional<std::size_t> ScreenModel::lastRowStartingWith(
    std::string_view prefix) const {
  // Searches from the bottom up; the test comes before the decrement, so index 0 is still visited
  // and an empty screen ends at once.
  for (std::size_t i = rows_.size(); i-- > 0;) {
    if (std::string_view(rows_[i]).substr(0, prefix.size()) == prefix) {
      return i;
    }
  }
  return std::nullopt;
}

std::string ScreenModel::text() const {
  std::string all;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    all += "  |" + row(i) + "|\n";
  }
  return all;
}

std::string visible(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    // Without the unsigned conversion, a byte such as 0xE9 could be negative and print as more
    // than two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n\n";
    } else if (byte == 0x1B) {
      text += "\\e";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", unsigned{byte});
      text += code;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace drvlib::testkit
