/*
 * Pins the exact bytes of the JSON output. A table of inputs covers the escapes and the UTF-8
 * rules one by one, a sweep over each pair of bytes looks for raw quotes and control characters,
 * and a last test compares a whole line with two entries. Programs that read these lines depend on
 * the spelling, so the expectations are literal text and not parsed JSON.
 */
#include "output/json_lines.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace drvlib::output {
namespace {

struct EscapeCase {
  const char* name;
  std::string bytes;
  std::string json;
  // Found by GoogleTest through the argument type; a failing case is then shown by its name
  // instead of by its raw bytes.
  friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

class JsonStringTable : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTable, EscapesEveryByte) {
  std::string out;
  appendJsonString(out, GetParam().bytes);
  EXPECT_EQ(out, GetParam().json);
}

// Malformed UTF-8 is expected to cost one replacement character per byte, so the cut sequence E2
// 94 gives two and the four bytes F4 90 80 80 give four. The input with a NUL is built with an
// explicit length, since a plain literal would end at its first byte.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonStringTable,
    testing::Values(
        EscapeCase{"Empty", "", "\"\""},
        EscapeCase{"Plain", "TTTT.LBR", "\"TTTT.LBR\""},
        EscapeCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        EscapeCase{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        EscapeCase{"OtherControls", std::string("\x00\x01\x1f", 3),
                   "\"\\u0000\\u0001\\u001f\""},
        EscapeCase{"DeleteAndSlashAsThey", "\x7f/", "\"\x7f/\""},
        EscapeCase{"WellFormedUtf8", "\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80",
                   "\"\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80\""},
        EscapeCase{"LoneContinuation", "a\x80z", "\"a\xEF\xBF\xBDz\""},
        EscapeCase{"Overlong", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeCase{"OverlongThreeBytes", "\xE0\x80\xAF",
                   "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeCase{"Surrogate", "\xED\xA0\x80",
                   "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeCase{"AboveLastCodePoint", "\xF4\x90\x80\x80",
                   "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeCase{"CutSequence", "\xE2\x94", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        EscapeCase{"CutAtQuote", "\xE2\"", "\"\xEF\xBF\xBD\\\"\""},
        EscapeCase{"HighLatin1", "\xFF\xFE", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const testing::TestParamInfo<EscapeCase>& param) {
      // The name becomes part of the test's name, so it has to be unique in the table and made of
      // letters, digits or underscores.
      return std::string(param.param.name);
    });

TEST(JsonString, NoByteLeavesARawControlCharacterOrQuote) {
  // Every pair of bytes: the result is one JSON string, so the only quotes
  // are its two ends (or escaped) and no control byte stands raw.
  for (int a = 0; a < 256; ++a) {
    // Pairs are needed because a lead byte could swallow the quote, backslash or control character
    // behind it; single bytes would not show that.
    for (int b = 0; b < 256; ++b) {
      const char bytes[2] = {static_cast<char>(a), static_cast<char>(b)};
      std::string out;
      appendJsonString(out, std::string_view(bytes, 2));
      // The shortest result is two bytes kept as they are between two quotes.
      ASSERT_GE(out.size(), 4U);
      // Leaves out the first and last byte, the string's own quotes.
      for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        ASSERT_GE(c, 0x20U) << a << " " << b;
        if (c == '"') {
          ASSERT_EQ(out[i - 1], '\\') << a << " " << b;
        }
      }
    }
  }
}

TEST(JsonLines, OneLibraryOnOneLine) {
  // The bytes not set below are expected as zeros in the output, so the test relies on a new entry
  // being all zero.
  library::DirectoryEntry entry;
  std::uint8_t* raw = entry.raw.data();
  // Copies the name with its NUL padding, which shows in "raw" but not in "name" or "storedName".
  std::memcpy(raw, "EPSON\0\0\0", 8);
  raw[8] = 0xE4;  // bodyOffset 0x01E4 = 484
  raw[9] = 0x01;
  raw[12] = 0xAA;  // entryReserved
  raw[16] = 0x50;  // driverLength 0x0150 = 336
  raw[17] = 0x01;
  raw[18] = 0x01;
  raw[23] = 0x02;
  // 11 bytes of text and five NULs fill the field. Byte 0x82 comes out as a blank in the cleaned
  // text and as U+00E9 in the stored one.
  std::memcpy(raw + 24, "Epson \x82\"FX\"\0\0\0\0\0\0\0", 16);
  // 13 characters and the literal's NUL; the other 26 bytes of the field stay zero, which makes
  // the 54 zero digits expected at its end.
  std::memcpy(raw + 40, "FX-80\x15\xC4\xC4 text", 14);

  std::string out;
  library::LibraryHeader header;
  // The header's count of 6 must appear unchanged although two entries follow.
  header.raw = {0xAB, 0x01, 6, 0};
  appendJsonLibraryStart(out, "dir/T\xFF.LBR", header);
  appendJsonEntry(out, 1, entry, true);
  // An all-zero entry shows the limits of the derived numbers: position 0 + 1 = 1 and body length
  // 0 - 64 = -64. Its number 3 follows 1 without a gap being filled.
  appendJsonEntry(out, 3, library::DirectoryEntry{}, false);
  appendJsonLibraryEnd(out);
  const std::string zero8 = "0000000000000000";
  // For the first entry the derived values are 484 + 1 = 485 and 336 - 64 = 272.
  EXPECT_EQ(
      out,
      "{\"library\":\"dir/T\xEF\xBF\xBD.LBR\",\"entryCount\":6,"
      "\"headerWord0\":\"ab01\",\"entries\":["
      "{\"number\":1,\"name\":\"EPSON\",\"shortText\":\"Epson  \\\"FX\\\"\","
      "\"longText\":\"FX-80 .    text\","
      "\"storedName\":\"EPSON\",\"storedShortText\":\"Epson "
      "\xC3\xA9\\\"FX\\\"\","
      "\"storedLongText\":\"FX-80\xC2\xA7\xE2\x94\x80\xE2\x94\x80 text\","
      "\"driverLength\":336,\"bodyOffset\":484,\"bodyPosition\":485,"
      "\"bodyLength\":272,\"raw\":{\"driverName\":\"4550534f4e000000\","
      "\"bodyOffset\":\"e4010000\",\"entryReserved\":\"aa000000\","
      "\"driverLength\":\"5001\",\"carriedLong\":\"01000000\","
      "\"carriedWord\":\"0002\",\"shortText\":\"4570736f6e20822246582200000000"
      "00\",\"longText\":\"46582d383015c4c42074657874" +
          std::string(54, '0') +
          "\"}},"
          "{\"number\":3,\"name\":\"\",\"shortText\":\"\",\"longText\":\"\","
          "\"storedName\":\"\",\"storedShortText\":\"\",\"storedLongText\":"
          "\"\",\"driverLength\":0,\"bodyOffset\":0,\"bodyPosition\":1,"
          "\"bodyLength\":-64,\"raw\":{\"driverName\":\"" +
          zero8 +
          "\",\"bodyOffset\":\"00000000\",\"entryReserved\":"
          "\"00000000\",\"driverLength\":\"0000\",\"carriedLong\":"
          "\"00000000\",\"carriedWord\":\"0000\",\"shortText\":\"" +
          zero8 + zero8 + "\",\"longText\":\"" + std::string(80, '0') +
          "\"}}]}\n");
}

}  // namespace
}  // namespace drvlib::output
