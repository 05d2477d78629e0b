/*
 * Checks the cleaned form of texts byte for byte: a table of small fields in both forms, then one
 * field with every byte value, the reuse of the output string, and the break check. The table rows
 * run through one parameterized test, so a new case needs just a new row. The break test sets a
 * flag shared by the whole process and relies on the call to clear it again.
 */
#include "library/text_cleaning.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "breaks/break_check.hpp"

namespace drvlib::library {
namespace {

struct CleanCase {
  const char* name;
  std::vector<std::uint8_t> field;
  TextForm form;
  std::string expected;
  // GoogleTest finds this friend through its argument's type and prints the case's name in place
  // of the raw bytes.
  friend void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }
};

// Pads with NULs up to `size`; a list longer than that would be cut.
std::vector<std::uint8_t> withNuls(std::vector<std::uint8_t> bytes,
                                   std::size_t size) {
  bytes.resize(size, 0x00);
  return bytes;
}

class CleanTextTable : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanTextTable, GivesPrintableForm) {
  const CleanCase& c = GetParam();
  std::string out;
  cleanText(c.field, c.form, out);
  EXPECT_EQ(out, c.expected);
}

// Fields of 8, 16 and 40 bytes go through the cleaning a word at a time, and the shorter ones
// through the loop for single bytes, so the table reaches both paths.
INSTANTIATE_TEST_SUITE_P(
    Bytes, CleanTextTable,
    testing::Values(
        CleanCase{"NulName", withNuls({}, 8), TextForm::kPlain,
                  std::string(8, ' ')},
        CleanCase{"NulShort", withNuls({}, 16), TextForm::kPlain,
                  std::string(16, ' ')},
        CleanCase{"NulLong", withNuls({}, 40), TextForm::kLong,
                  std::string(40, ' ')},
        // A NUL does not end the text: the bytes after it are kept too.
        CleanCase{"BytesAfterNul",
                  {0x41, 0x42, 0x00, 0x43, 0x44, 0x00, 0x00, 0x00},
                  TextForm::kPlain,
                  "AB CD   "},
        CleanCase{
            "SeparatorShortForm", {0x41, 0x15, 0x42}, TextForm::kPlain, "A B"},
        CleanCase{
            "SeparatorLongForm", {0x41, 0x15, 0x42}, TextForm::kLong, "A . B"},
        CleanCase{"FortySeparators", std::vector<std::uint8_t>(40, 0x15),
                  TextForm::kLong,
                  [] {
                    std::string s;
                    // Each separator grows to three characters, so the 40-byte field gives 120,
                    // the most a field of that size can give.
                    for (int i = 0; i < 40; ++i) s += " . ";
                    return s;
                  }()},
        CleanCase{"SeparatorThenNuls", withNuls({0x41, 0x15, 0x42}, 40),
                  TextForm::kLong, "A . B" + std::string(37, ' ')},
        CleanCase{"PrintableEdges",
                  {0x1F, 0x20, 0x7E, 0x7F},
                  TextForm::kPlain,
                  "  ~ "},
        CleanCase{
            "HighBytes", {0x80, 0xC4, 0xE9, 0xFF}, TextForm::kLong, "    "},
        // A cleaned text never breaks a listing line.
        CleanCase{
            "LineControls", {0x09, 0x0D, 0x0A, 0x1A}, TextForm::kLong, "    "},
        // Punctuation that matters in file names and quoted fields is kept.
        CleanCase{"Punctuation",
                  {'"', ',', '\\', ':', '.', '*', '?'},
                  TextForm::kPlain,
                  "\",\\:.*?"}),
    [](const testing::TestParamInfo<CleanCase>& param) {
      // GoogleTest wants these names unique and made of letters, digits and underscores, so a
      // case's name may hold no spaces or dashes.
      return std::string(param.param.name);
    });

TEST(CleanText, EveryByteValueInOneField) {
  std::vector<std::uint8_t> field;
  for (int value = 0; value <= 0xFF; ++value) {
    field.push_back(static_cast<std::uint8_t>(value));
  }
  // The 95 characters from 0x20 to 0x7E in order, beginning with the space; raw strings keep the
  // quote and the backslash as they stand.
  const std::string printable =
      R"( !"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`)"
      R"(abcdefghijklmnopqrstuvwxyz{|}~)";
  std::string out;
  cleanText(field, TextForm::kPlain, out);
  // 32 bytes below the printable range, 95 in it and 129 above it (0x7F..0xFF) make up the 256.
  EXPECT_EQ(out, std::string(32, ' ') + printable + std::string(129, ' '));
  cleanText(field, TextForm::kLong, out);
  // Of the 32 low bytes, 21 come before 0x15 and 10 after it, and the separator takes three
  // places, so the result is 258 characters long.
  EXPECT_EQ(out, std::string(21, ' ') + " . " + std::string(10, ' ') +
                     printable + std::string(129, ' '));
}

TEST(CleanText, ReplacesPreviousContentsAndKeepsStorage) {
  std::string out;
  // The longest form comes first, so the string already has more room than the second call needs.
  cleanText(std::vector<std::uint8_t>(40, 0x15), TextForm::kLong, out);
  const char* storage = out.data();
  cleanText(std::vector<std::uint8_t>{'A', 'B'}, TextForm::kPlain, out);
  EXPECT_EQ(out, "AB");
  // An equal address shows that the shorter text was written into the same storage.
  EXPECT_EQ(out.data(), storage);
}

TEST(CleanText, BreakStopsBeforeTheFirstByte) {
  breakPending.store(true);
  std::string out;
  // The string is resized before the break check is made, so its contents after the throw are not
  // tested.
  EXPECT_THROW(cleanText(std::vector<std::uint8_t>{'A'}, TextForm::kPlain, out),
               BreakRun);
  // The flag must be down again once the break is thrown, or the next call to make the check would
  // throw as well.
  EXPECT_FALSE(breakPending.load());
}

}  // namespace
}  // namespace drvlib::library
