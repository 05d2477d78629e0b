/*
 * Checks the decoding of single bytes, first against a table of known characters and then over the
 * values 1 to 255, and the trimming of whole stored fields. The table pins exact characters, while
 * the sweep pins that no two bytes share one, which a sample could miss.
 */
#include "library/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace drvlib::library {
namespace {

struct DecodeCase {
  std::uint8_t byte;
  const char* utf8;
  // gtest finds this by argument-dependent lookup and prints it when a case fails: 0x9A is split
  // into its high half 9 and low half A.
  friend void PrintTo(const DecodeCase& c, std::ostream* os) {
    constexpr char kHex[] = "0123456789ABCDEF";
    *os << "byte 0x" << kHex[c.byte >> 4] << kHex[c.byte & 0x0F];
  }
};

class Cp437Table : public testing::TestWithParam<DecodeCase> {};

TEST_P(Cp437Table, DecodesOneByte) {
  const std::uint8_t byte = GetParam().byte;
  EXPECT_EQ(decodeCp437(std::span(&byte, 1)), GetParam().utf8)
      << "byte 0x" << std::hex << static_cast<int>(byte);
}

INSTANTIATE_TEST_SUITE_P(
    KnownBytes, Cp437Table,
    testing::Values(DecodeCase{0x00, " "}, DecodeCase{0x01, "\u263A"},
                    DecodeCase{0x0D, "\u266A"}, DecodeCase{0x15, "\u00A7"},
                    DecodeCase{0x1F, "\u25BC"}, DecodeCase{0x20, " "},
                    DecodeCase{0x41, "A"}, DecodeCase{0x7E, "~"},
                    DecodeCase{0x7F, "\u2302"}, DecodeCase{0x80, "\u00C7"},
                    DecodeCase{0x82, "\u00E9"}, DecodeCase{0x8E, "\u00C4"},
                    DecodeCase{0x9A, "\u00DC"}, DecodeCase{0x9E, "\u20A7"},
                    DecodeCase{0xA5, "\u00D1"}, DecodeCase{0xB3, "\u2502"},
                    DecodeCase{0xC4, "\u2500"}, DecodeCase{0xC9, "\u2554"},
                    DecodeCase{0xDB, "\u2588"}, DecodeCase{0xE1, "\u00DF"},
                    DecodeCase{0xE6, "\u00B5"}, DecodeCase{0xF8, "\u00B0"},
                    DecodeCase{0xFD, "\u00B2"}, DecodeCase{0xFE, "\u25A0"},
                    DecodeCase{0xFF, "\u00A0"}));

TEST(Cp437, EveryByteIsItsOwnCharacter) {
  // 0x00 and 0x20 both show as a blank; every other byte has a character
  // of its own, so no two entries of the table may be equal.
  std::set<std::string> seen;
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const std::string text = decodeCp437(std::span(&byte, 1));
    EXPECT_TRUE(seen.insert(text).second) << "byte " << b << " repeats";
    // Printable ASCII stays itself; everything else leaves ASCII.
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(text, std::string(1, static_cast<char>(b)));
    } else {
      // 0xC2 is the lowest lead byte of a multi-byte UTF-8 character, so a control byte passed
      // through raw, such as 0x0A, fails here; so does an empty result, whose text[0] reads as
      // NUL.
      EXPECT_GE(static_cast<unsigned char>(text[0]), 0xC2U) << "byte " << b;
    }
  }
}

TEST(Cp437, StoredTextDropsTrailingNulsAndBlanksOnly) {
  const std::vector<std::uint8_t> field = {'E',  0x82, ' ',  0x00, 'x',
                                           0x00, ' ',  0x00, ' '};
  // The four bytes after 'x' go, NULs and blanks mixed. The blank and the NUL before 'x' stay and
  // show as two blanks.
  EXPECT_EQ(storedText(field), "E\u00E9  x");
  EXPECT_EQ(storedText(std::vector<std::uint8_t>(16, 0x00)), "");
  const std::vector<std::uint8_t> box = {0xC9, 0xCD, 0xBB, 0x15, 0x00};
  EXPECT_EQ(storedText(box), "\u2554\u2550\u2557\u00A7");
}

}  // namespace
}  // namespace drvlib::library
