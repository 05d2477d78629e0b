/*
 * Checks the answer rule and the normalisers against tables of input and expected result, without
 * a console, since these functions work on strings alone.
 */
#include "run/dialogue.hpp"

#include <gtest/gtest.h>

namespace drvlib::run {
namespace {

struct RuleCase {
  std::string_view line;
  std::optional<std::string> answer;  // nothing: "Redo from start"
};

// The rows pair near neighbours: "a,b" is refused but the same text in quotes is taken, and blanks
// after a closing quote are passed over while any other text there refuses the line.
TEST(AnswerRule, TakesTheAnswerOrRefusesTheLine) {
  const RuleCase cases[] = {
      {"", ""},
      {"   \t  ", ""},
      {"r200", "r200"},
      {"  my dir   ", "my dir"},
      {"\t R200", "R200"},
      {"abc\t", "abc\t"},  // only spaces are trimmed at the end
      {"abc \t ", "abc \t"},
      {"a,b", std::nullopt},
      {"a,", std::nullopt},
      {",", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"  \" spaced \"  ", " spaced "},
      {"\"open to the end ", "open to the end "},
      {"\"\"", ""},
      {"\"a\" b", std::nullopt},
      {"\"a\",", std::nullopt},
      {"\"a\"\t ", "a"},
      {"a\"b", "a\"b"},  // a quote inside an unquoted answer is text
  };
  for (const RuleCase& c : cases) {
    // The brackets in the message make leading and trailing blanks of a failing line visible.
    EXPECT_EQ(applyAnswerRule(c.line), c.answer) << '[' << c.line << ']';
  }
}

// The suffix is looked for in the upper-cased name, so "x.Lbr" needs none, whereas "drivers.lb"
// does not contain it and gets a second extension.
TEST(Normalisation, LibraryNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "TTTT.LBR"},
      {"drivers", "DRIVERS.LBR"},
      {"drivers.lbr", "DRIVERS.LBR"},
      {"a.lbrx", "A.LBRX"},
      {"c:\\lib\\x", "C:\\LIB\\X.LBR"},
      {"drivers.lb", "DRIVERS.LB.LBR"},
      {"x.Lbr", "X.LBR"},
      {"\xe9t\xe9", "\xe9T\xe9.LBR"},  // bytes above 127 stay as they are
  };
  for (const auto& [answer, expected] : cases) {
    EXPECT_EQ(normaliseLibraryName(answer), expected) << answer;
  }
}

TEST(Normalisation, TargetDirKeepsItsCase) {
  EXPECT_EQ(normaliseTargetDir(""), "r2xx");
  EXPECT_EQ(normaliseTargetDir("R200"), "R200");
  EXPECT_EQ(normaliseTargetDir("my dir"), "my dir");
}

// The rows "" and "con" share the base CON but differ in the listing name, which is why
// listingNameFor takes the answer as well as the base.
TEST(Normalisation, OutputBaseAndListingName) {
  struct Case {
    std::string answer, base, listing;
  };
  const Case cases[] = {
      {"", "CON", "CON"},
      {"report", "REPORT", "REPORT.lst"},
      {"con", "CON", "CON.lst"},
      {"con:", "CON:", "CON:.lst"},
      {"scrn:", "SCRN:", "SCRN:.lst"},
      {"report.txt", "REPORT.TXT", "REPORT.TXT.lst"},
  };
  for (const Case& c : cases) {
    // The computed base is passed on, as runDialogue does, so a wrong base shows up in both
    // checks.
    const std::string base = normaliseOutputBase(c.answer);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(listingNameFor(c.answer, base), c.listing);
  }
}

// Only the first character decides, so "Yup" is Y. The answer " y" can come only from a quoted
// line, because applyAnswerRule skips blanks before an unquoted one; its first character is a
// blank, so it stays unchanged and does not mean yes.
TEST(Normalisation, YesNo) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "N"},    {"y", "Y"}, {"Y", "Y"},   {"yes", "Y"},
      {"Yup", "Y"}, {"n", "N"}, {"No", "N"},  {"nope", "N"},
      {"x", "x"},   {"1", "1"}, {" y", " y"},  // a quoted leading space
  };
  for (const auto& [answer, expected] : cases) {
    const std::string normalised = normaliseYesNo(answer);
    EXPECT_EQ(normalised, expected) << answer;
    EXPECT_EQ(isYes(normalised), expected == "Y") << answer;
  }
}

}  // namespace
}  // namespace drvlib::run
