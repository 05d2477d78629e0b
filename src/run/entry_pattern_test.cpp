/*
 * Checks the wildcard matcher with a table of pattern, name and expected result, each row run as a
 * test of its own, and then the choice among several patterns. The names are mostly padded to 8
 * characters, the form in which cleaned names reach the matcher.
 */
#include "run/entry_pattern.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drvlib::run {
namespace {

struct PatternCase {
  const char* pattern;
  const char* cleanName;
  bool matches;
  // GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter, so a
  // failing row is shown as its pattern, name and expectation.
  friend void PrintTo(const PatternCase& c, std::ostream* os) {
    *os << "'" << c.pattern << "' on '" << c.cleanName
        << (c.matches ? "' matches" : "' does not match");
  }
};

class EntryPatternTable : public testing::TestWithParam<PatternCase> {};

TEST_P(EntryPatternTable, Matches) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(matchesEntryPattern(c.pattern, c.cleanName), c.matches)
      << "pattern '" << c.pattern << "' name '" << c.cleanName << "'";
}

// Only the last star is ever widened. For "*a*a*b" on AAAAAAAB the first two stars cover nothing,
// and the third grows from position 2 until "b" meets the B at position 7; on AAAAAAAA the name
// runs out with "b" still unmatched, so the result is false. In "[a-]" the "-" is followed by the
// closing bracket, so it is a plain member of the set and not a range. "[AB" has no closing
// bracket, so its "[" is compared as an ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryPatternTable,
    testing::Values(
        // Plain names, in either case, trailing blanks of both ignored.
        PatternCase{"EPSON", "EPSON   ", true},
        PatternCase{"epson", "EPSON   ", true},
        PatternCase{"EPSON  ", "EPSON   ", true},
        PatternCase{"EPSO", "EPSON   ", false},
        PatternCase{"EPSONX", "EPSON   ", false},
        // Inner blanks count.
        PatternCase{"MY DRV", "MY DRV  ", true},
        PatternCase{"MYDRV", "MY DRV  ", false},
        PatternCase{"MY?DRV", "MY DRV  ", true},
        // Stars and question marks.
        PatternCase{"*", "HPLJ    ", true}, PatternCase{"*", "        ", true},
        PatternCase{"", "        ", true}, PatternCase{"", "A       ", false},
        PatternCase{"H*", "HPLJ    ", true},
        PatternCase{"*J", "HPLJ    ", true},
        PatternCase{"*P*J", "HPLJ    ", true},
        PatternCase{"*L*L", "HPLJ    ", false},
        PatternCase{"H??J", "HPLJ    ", true},
        PatternCase{"H???J", "HPLJ    ", false},
        PatternCase{"*a*a*b", "AAAAAAAB", true},
        PatternCase{"*a*a*b", "AAAAAAAA", false},
        // Sets, ranges and their negation; letters in either case.
        PatternCase{"[eh]*", "HPLJ    ", true},
        PatternCase{"[!eh]*", "HPLJ    ", false},
        PatternCase{"[^eh]*", "TOSH    ", true},
        PatternCase{"[a-f]GA", "EGA     ", true},
        PatternCase{"[A-F]ga", "HGA     ", false},
        PatternCase{"[]]X", "]X      ", true},
        PatternCase{"[!]]X", "]X      ", false},
        PatternCase{"[a-]", "-       ", true},
        // An unclosed "[" stands for itself.
        PatternCase{"[AB", "[AB     ", true},
        PatternCase{"[AB", "A       ", false},
        // A backslash takes the next character as it stands.
        PatternCase{"A\\*", "A*      ", true},
        PatternCase{"A\\*", "AB      ", false},
        PatternCase{"\\?", "?       ", true},
        PatternCase{"[\\]]", "]       ", true},
        // Bytes outside ASCII letters are compared as they stand.
        PatternCase{"\xC4", "\xC4       ", true},
        PatternCase{"\xE4", "\xC4       ", false}));

// An empty list chooses every entry. In the first list HP* misses and EP* matches, which shows
// that the search goes on past a miss. No flags are passed, so selectsEntry may return at the
// first match.
TEST(SelectsEntry, AnyPatternOrNone) {
  EXPECT_TRUE(selectsEntry({}, "EPSON   "));
  const std::vector<std::string> either = {"HP*", "EP*"};
  const std::vector<std::string> neither = {"HP*", "TOSH"};
  EXPECT_TRUE(selectsEntry(either, "EPSON   "));
  EXPECT_FALSE(selectsEntry(neither, "EPSON   "));
}

}  // namespace
}  // namespace drvlib::run
