// Choosing entries by name with shell wildcards, as a pure function: "*" any
// run of characters, "?" one character, "[...]" one of a set ("[!...]" or
// "[^...]" one not in it, "a-z" a range, "]" first in the set stands for
// itself), "\" takes the next character as it stands. Letters match in
// either case (ASCII only). Trailing blanks of the name and of the pattern do
// not count, since a cleaned name is padded with blanks to 8 characters.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::run {

bool matchesEntryPattern(std::string_view pattern, std::string_view cleanName);

// What makes a pattern malformed (a "[" never closed, a "\\" at the end), in
// words; nothing for a well-formed one.
std::optional<std::string> patternProblem(std::string_view pattern);

// True when no pattern is given, or when any of them matches. With
// `matched`, one flag per pattern, every pattern that matches is noted
// there (each one is then tried).
bool selectsEntry(std::span<const std::string> patterns,
                  std::string_view cleanName,
                  std::vector<bool>* matched = nullptr);

}  // namespace drvlib::run
