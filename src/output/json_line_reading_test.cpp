/*
 * Checks the reader from three sides: lines made by the JSON writer come back byte for byte,
 * hand-written JSON with other spacing and key order is accepted, and malformed input yields an
 * exact message. The first test ties reader and writer together, so a field moved or renamed in
 * just one of them fails there.
 */
#include "output/json_line_reading.hpp"

#include <gtest/gtest.h>

#include <string>

#include "output/json_lines.hpp"

namespace drvlib::output {
namespace {

// The step 37 is odd, so the 80 bytes of an entry all differ modulo 256 and a shifted or swapped
// field cannot go unnoticed. With seed 1 they begin 1, 38, 75.
library::DirectoryEntry entryOfBytes(std::uint8_t seed) {
  library::DirectoryEntry entry;
  for (std::size_t i = 0; i < entry.raw.size(); ++i) {
    entry.raw[i] = static_cast<std::uint8_t>(seed + 37 * i);
  }
  return entry;
}

// What -j writes reads back as the same bytes, every byte value included.
TEST(JsonLineReading, ReadsBackWhatJsonWrites) {
  library::LibraryHeader header;
  header.raw = {0xFE, 0x12, 3, 0};
  std::string line;
  // The path holds quotes, a backslash and a byte that is not UTF-8, so the parser has to get
  // through escapes before it reaches the entries.
  appendJsonLibraryStart(line, "dir/\"A\"\\\xFF.LBR", header);
  const library::DirectoryEntry entries[] = {entryOfBytes(1), entryOfBytes(2),
                                             library::DirectoryEntry{}};
  appendJsonEntry(line, 1, entries[0], true);
  appendJsonEntry(line, 2, entries[1], false);
  // The number jumps from 2 to 7 to show that it is taken from the line and not counted.
  appendJsonEntry(line, 7, entries[2], false);
  appendJsonLibraryEnd(line);

  const JsonDirectoryRead read = readJsonDirectory(line);
  ASSERT_EQ(read.problem, "");
  ASSERT_TRUE(read.directory.headerWord0);
  EXPECT_EQ(*read.directory.headerWord0,
            (std::array<std::uint8_t, 2>{0xFE, 0x12}));
  ASSERT_EQ(read.directory.entries.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.directory.entries[i].raw, entries[i].raw) << i;
  }
  EXPECT_EQ(read.directory.numbers, (std::vector<std::int64_t>{1, 2, 7}));
}

TEST(JsonLineReading, TakesAnyJsonHoldingTheFields) {
  // The keys stand in the reverse of the reader's table order, and the digits come in both cases.
  const std::string raw =
      "{ \"longText\" : \"" + std::string(80, '0') + "\", \"shortText\":\"" +
      std::string(32, 'A') +
      "\",\"carriedWord\":\"0102\",\"carriedLong\":\"00000000\","
      "\"driverLength\":\"4000\",\"entryReserved\":\"ffffffff\","
      "\"bodyOffset\":\"00000000\",\"driverName\":\"4550534f4e202020\"}";
  // The "extra" member takes the parser through each kind of value, including a surrogate pair,
  // though nothing in it is used. The tab in front and the CR LF behind must be skipped.
  const std::string line =
      "\t{\"entries\" : [ {\"extra\":[1,-2.5e3,true,null,"
      "{\"s\":\"\\u00e9\\ud83d\\ude00\\n\"}],\"raw\":" +
      raw + "} ] }\r\n";
  const JsonDirectoryRead read = readJsonDirectory(line);
  ASSERT_EQ(read.problem, "");
  EXPECT_FALSE(read.directory.headerWord0);  // a line from before the field
  ASSERT_EQ(read.directory.entries.size(), 1U);
  const library::DirectoryEntry& entry = read.directory.entries[0];
  EXPECT_EQ(std::string(entry.raw.begin(), entry.raw.begin() + 8), "EPSON   ");
  // The bytes 40 00 are read low byte first: 0x0040 = 64.
  EXPECT_EQ(entry.driverLength(), 64);
  EXPECT_EQ(entry.raw[12], 0xFF);
  EXPECT_EQ(entry.raw[22], 1);
  EXPECT_EQ(entry.raw[24], 0xAA);
  EXPECT_EQ(read.directory.numbers, (std::vector<std::int64_t>{0}));
}

TEST(JsonLineReading, RefusesWhatIsNoLibraryLine) {
  // With the driver name alone present and valid, the next field in the table, bodyOffset, is the
  // one reported.
  const std::string raw8 = "\"driverName\":\"0000000000000000\"";
  struct Case {
    std::string line;
    std::string problem;
  };
  // Byte positions are part of what is checked. The unclosed object is 13 bytes long, so its
  // missing brace is expected at byte 14; of the 40 brackets the 18th is one level too deep.
  const Case cases[] = {
      {"", "not JSON: a value expected at byte 1"},
      {"{\"entries\":[]", "not JSON: '}' expected at byte 14"},
      {"{\"entries\":[]} {}", "not JSON: more after the object at byte 16"},
      {"{\"a\":\"\x01\"}", "not JSON: a control character at byte 8"},
      {"{\"a\":\"\\x\"}", "not JSON: a bad escape at byte 9"},
      {"{\"a\":tru}", "not JSON: a value expected at byte 6"},
      {std::string(40, '[') + std::string(40, ']'),
       "not JSON: nested too deeply at byte 18"},
      {"[]", "not a library's JSON object"},
      {"{}", "no \"entries\" array"},
      {"{\"entries\":[{}]}", "entries[0] has no \"raw\" object"},
      {"{\"entries\":[{\"raw\":{" + raw8 + "}}]}",
       "entries[0]: raw.bodyOffset is not 4 bytes in hexadecimal"},
      {"{\"entries\":[{\"raw\":{\"driverName\":\"00\"}}]}",
       "entries[0]: raw.driverName is not 8 bytes in hexadecimal"},
      {"{\"entries\":[{\"raw\":{\"driverName\":\"000000000000000g\"}}]}",
       "entries[0]: raw.driverName is not 8 bytes in hexadecimal"},
      {"{\"headerWord0\":\"123\",\"entries\":[]}",
       "headerWord0 is not 2 bytes in hexadecimal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readJsonDirectory(c.line).problem, c.problem) << c.line;
  }
}

}  // namespace
}  // namespace drvlib::output
