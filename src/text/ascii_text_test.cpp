/*
 * Pins the edges of blank trimming and ASCII case changes.
 */
#include "text/ascii_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace drvlib::text {
namespace {

TEST(TrimTrailingBlanks, RemovesTrailingSpacesOnly) {
  const struct {
    std::string_view text;
    // The last two rows show that a tab or carriage return stops the trimming, even with a blank
    // before it.
    std::string_view expected;
  } cases[] = {{"", ""},          {"   ", ""},     {"AB  ", "AB"},
               {"  AB", "  AB"},  {"A B ", "A B"}, {"AB\t ", "AB\t"},
               {"AB \r", "AB \r"}};
  for (const auto& c : cases) {
    EXPECT_EQ(trimTrailingBlanks(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(AsciiCase, ChangesLettersOfAsciiOnly) {
  EXPECT_EQ(upperAscii("az AZ 09 @[`{ \xE4\xC4"), "AZ AZ 09 @[`{ \xE4\xC4");
  EXPECT_EQ(lowerAscii('A'), 'a');
  EXPECT_EQ(lowerAscii('Z'), 'z');
  // '@' and '[' are the direct neighbours of 'A' and 'Z', so a range one too wide fails here.
  EXPECT_EQ(lowerAscii('@'), '@');
  EXPECT_EQ(lowerAscii('['), '[');
  EXPECT_EQ(lowerAscii('\xC4'), '\xC4');
}

}  // namespace
}  // namespace drvlib::text
