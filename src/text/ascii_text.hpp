// Text in this system is bytes, and case is ASCII only: upper-casing changes
// a..z and nothing else, lower-casing A..Z; bytes above 127 stay as they
// are. Every folder may use these.
#pragma once

#include <string>
#include <string_view>

namespace drvlib::text {

inline char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperAscii(c);
  return upper;
}

// The text without its trailing blanks (0x20 only; a tab stays).
inline std::string_view trimTrailingBlanks(std::string_view text) {
  // Eight blanks at a time while they last (a padded text often ends in
  // many), then one at a time.
  constexpr std::string_view kEightBlanks = "        ";
  std::size_t size = text.size();
  while (size >= kEightBlanks.size() &&
         text.substr(size - kEightBlanks.size(), kEightBlanks.size()) ==
             kEightBlanks) {
    size -= kEightBlanks.size();
  }
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

}  // namespace drvlib::text
