#include "library/text_cleaning.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/break_check.hpp"

namespace drvlib::library {
namespace {

struct CleanCase {
  const char* name;
  std::vector<std::uint8_t> field;
  bool longForm;
  std::string expected;
};

std::vector<std::uint8_t> withNuls(std::vector<std::uint8_t> bytes,
                                   std::size_t size) {
  bytes.resize(size, 0x00);
  return bytes;
}

class CleanTextTable : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanTextTable, GivesPrintableForm) {
  const CleanCase& c = GetParam();
  std::string out;
  cleanText(c.field, c.longForm, out);
  EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CleanTextTable,
    testing::Values(
        CleanCase{"NulName", withNuls({}, 8), false, std::string(8, ' ')},
        CleanCase{"NulShort", withNuls({}, 16), false, std::string(16, ' ')},
        CleanCase{"NulLong", withNuls({}, 40), true, std::string(40, ' ')},
        // A NUL does not end the text: the bytes after it are kept too.
        CleanCase{"BytesAfterNul",
                  {0x41, 0x42, 0x00, 0x43, 0x44, 0x00, 0x00, 0x00},
                  false,
                  "AB CD   "},
        CleanCase{"SeparatorShortForm", {0x41, 0x15, 0x42}, false, "A B"},
        CleanCase{"SeparatorLongForm", {0x41, 0x15, 0x42}, true, "A . B"},
        CleanCase{"FortySeparators", std::vector<std::uint8_t>(40, 0x15), true,
                  [] {
                    std::string s;
                    for (int i = 0; i < 40; ++i) s += " . ";
                    return s;
                  }()},
        CleanCase{"SeparatorThenNuls", withNuls({0x41, 0x15, 0x42}, 40), true,
                  "A . B" + std::string(37, ' ')},
        CleanCase{"PrintableEdges", {0x1F, 0x20, 0x7E, 0x7F}, false, "  ~ "},
        CleanCase{"HighBytes", {0x80, 0xC4, 0xE9, 0xFF}, true, "    "},
        // A cleaned text never breaks a listing line.
        CleanCase{"LineControls", {0x09, 0x0D, 0x0A, 0x1A}, true, "    "},
        // Punctuation that matters in file names and quoted fields is kept.
        CleanCase{"Punctuation",
                  {'"', ',', '\\', ':', '.', '*', '?'},
                  false,
                  "\",\\:.*?"}),
    [](const testing::TestParamInfo<CleanCase>& param) {
      return std::string(param.param.name);
    });

TEST(CleanText, EveryByteValueMapsAsRuled) {
  for (int value = 0; value <= 0xFF; ++value) {
    const std::uint8_t byte = static_cast<std::uint8_t>(value);
    const std::vector<std::uint8_t> field{byte};
    for (const bool longForm : {false, true}) {
      std::string out;
      cleanText(field, longForm, out);
      std::string expected(1, ' ');
      if (value >= 0x20 && value <= 0x7E) {
        expected = std::string(1, static_cast<char>(byte));
      } else if (longForm && value == 0x15) {
        expected = " . ";
      }
      EXPECT_EQ(out, expected) << "byte " << value << " long " << longForm;
    }
  }
}

TEST(CleanText, ReplacesPreviousContentsAndKeepsStorage) {
  std::string out;
  cleanText(std::vector<std::uint8_t>(40, 0x15), true, out);
  const char* storage = out.data();
  cleanText(std::vector<std::uint8_t>{'A', 'B'}, false, out);
  EXPECT_EQ(out, "AB");
  EXPECT_EQ(out.data(), storage);
}

TEST(CleanText, BreakStopsBeforeTheFirstByte) {
  breakPending.store(true);
  std::string out;
  EXPECT_THROW(cleanText(std::vector<std::uint8_t>{'A'}, false, out), BreakRun);
  EXPECT_FALSE(breakPending.load());
}

}  // namespace
}  // namespace drvlib::library
