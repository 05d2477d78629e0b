// Case in this system is ASCII only: upper-casing changes a..z and nothing
// else, lower-casing A..Z; bytes above 127 stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace drvlib::files {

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

}  // namespace drvlib::files
