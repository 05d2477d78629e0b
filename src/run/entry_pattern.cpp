#include "run/entry_pattern.hpp"

#include <optional>

#include "text/ascii_text.hpp"

namespace drvlib::run {

namespace {

char lower(char c) { return text::lowerAscii(c); }

// Whether the set that opens at `pattern[open]` ("[") holds `c`, and where
// the pattern goes on after it; nothing when the set is never closed (the
// "[" then stands for itself).
struct SetMatch {
  bool holds;
  std::size_t next;
};

std::optional<SetMatch> matchSet(std::string_view pattern, std::size_t open,
                                 char c) {
  std::size_t i = open + 1;
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool holds = false;
  bool first = true;
  while (i < pattern.size()) {
    char low = pattern[i];
    if (low == ']' && !first) {
      return SetMatch{holds != negated, i + 1};
    }
    first = false;
    if (low == '\\' && i + 1 < pattern.size()) low = pattern[++i];
    char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' &&
        pattern[i + 2] != ']') {
      high = pattern[i + 2];
      if (high == '\\' && i + 3 < pattern.size()) {
        high = pattern[i + 3];
        ++i;
      }
      i += 2;
    }
    const char l = lower(low);
    const char h = lower(high);
    if (lower(c) >= l && lower(c) <= h) holds = true;
    ++i;
  }
  return std::nullopt;
}

// Matches one pattern element that is not "*" against `c`; gives where the
// pattern goes on, or nothing when `c` does not match.
std::optional<std::size_t> matchOne(std::string_view pattern, std::size_t p,
                                    char c) {
  switch (pattern[p]) {
    case '?':
      return p + 1;
    case '[':
      if (const auto set = matchSet(pattern, p, c)) {
        if (!set->holds) return std::nullopt;
        return set->next;
      }
      break;
    case '\\':
      if (p + 1 < pattern.size()) {
        if (lower(pattern[p + 1]) != lower(c)) return std::nullopt;
        return p + 2;
      }
      break;
    default:
      break;
  }
  if (lower(pattern[p]) != lower(c)) return std::nullopt;
  return p + 1;
}

}  // namespace

bool matchesEntryPattern(std::string_view patternText,
                         std::string_view cleanName) {
  const std::string_view pattern = text::trimTrailingBlanks(patternText);
  const std::string_view name = text::trimTrailingBlanks(cleanName);
  std::size_t p = 0;
  std::size_t n = 0;
  // The last "*" seen and the name position it has been tried to cover up
  // to: a mismatch lets that star take one more character.
  std::optional<std::size_t> starAt;
  std::size_t starCovers = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starCovers = n;
      continue;
    }
    if (p < pattern.size()) {
      if (const auto next = matchOne(pattern, p, name[n])) {
        p = *next;
        ++n;
        continue;
      }
    }
    if (!starAt) return false;
    p = *starAt + 1;
    n = ++starCovers;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool selectsEntry(std::span<const std::string> patterns,
                  std::string_view cleanName, std::vector<bool>* matched) {
  if (patterns.empty()) return true;
  bool selected = false;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (!matchesEntryPattern(patterns[i], cleanName)) continue;
    if (matched == nullptr) return true;
    (*matched)[i] = true;
    selected = true;
  }
  return selected;
}

std::optional<std::string> patternProblem(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return "a '\\' ends it";
      ++i;
    } else if (pattern[i] == '[') {
      const std::optional<SetMatch> set = matchSet(pattern, i, 'a');
      if (!set) return "a '[' is never closed";
      i = set->next - 1;
    }
  }
  return std::nullopt;
}

}  // namespace drvlib::run
