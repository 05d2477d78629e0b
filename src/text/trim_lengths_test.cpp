// Trailing blanks of every count before and after a kept character: the
// blanks go eight at a time, then one at a time, and nothing else goes.
#include <gtest/gtest.h>

#include <string>

#include "text/ascii_text.hpp"

namespace drvlib::text {
namespace {

TEST(TrimLengths, EveryCountOfBlanksAroundAKeptCharacter) {
  for (std::size_t before = 0; before <= 20; ++before) {
    for (std::size_t after = 0; after <= 20; ++after) {
      for (const char kept : {'x', '\t', '\0'}) {
        const std::string text =
            std::string(before, ' ') + kept + std::string(after, ' ');
        EXPECT_EQ(trimTrailingBlanks(text), std::string(before, ' ') + kept)
            << before << " " << after;
      }
    }
    EXPECT_EQ(trimTrailingBlanks(std::string(before, ' ')), "");
  }
}

}  // namespace
}  // namespace drvlib::text
