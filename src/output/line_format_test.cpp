/*
 * Pins the listing lines byte for byte, from the single number formats up to whole lines with
 * their blanks and CR LF. The number tests run tables of values through the append functions, and
 * the line tests build an EntryLineData and compare the complete text or its start. Everything is
 * formatted into a std::string, so it is the string form of the templates that runs here, not the
 * LineCursor form. EntryLineData holds views, so the strings behind it have to outlive the
 * formatting call.
 */
#include "output/line_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace drvlib::output {
namespace {

struct NumberCase {
  std::int32_t value;
  const char* expected;
  // GoogleTest finds this by argument-dependent lookup and names a failing case by its value
  // instead of dumping the bytes of the struct.
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.value; }
};

class NumberFieldTable : public testing::TestWithParam<NumberCase> {};

// The "x" already in the buffer proves that the field is appended and that its padding does not
// touch what stands before it.
TEST_P(NumberFieldTable, RightAlignsInThreeOrMarksOverflow) {
  std::string out = "x";
  appendNumberField(out, GetParam().value);
  EXPECT_EQ(out, std::string("x") + GetParam().expected);
}

// The sign counts toward the three positions: -99 just fits, while -100 needs four and gets the
// marker. The lowest 32-bit value gives the longest field, 12 characters with its marker and sign,
// which is the full size of the buffer the string form goes through.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberFieldTable,
    testing::Values(NumberCase{1, "  1"}, NumberCase{42, " 42"},
                    NumberCase{999, "999"}, NumberCase{0, "  0"},
                    NumberCase{-1, " -1"}, NumberCase{-5, " -5"},
                    NumberCase{-12, "-12"}, NumberCase{-99, "-99"},
                    NumberCase{1000, "%1000"}, NumberCase{32767, "%32767"},
                    NumberCase{-100, "%-100"}, NumberCase{-32768, "%-32768"},
                    NumberCase{std::numeric_limits<std::int32_t>::min(),
                               "%-2147483648"}));

// The digit count is guessed from the bit width and settled by a power of ten, so the risky values
// lie beside such powers. For 9, four bits give a guess of 1, and 9 is below 10, so one digit; 10
// has four bits too but reaches 10, so two. A wrong count would shift the text or leave a stray
// character in it.
TEST(DecimalText, DigitsOnly) {
  const struct {
    std::int32_t value;
    const char* expected;
  } cases[] = {{1, "1"},
               {42, "42"},
               {32767, "32767"},
               {0, "0"},
               {-7, "-7"},
               // Each side of a change in the count of digits.
               {9, "9"},
               {10, "10"},
               {99999, "99999"},
               {100000, "100000"},
               {-999999, "-999999"},
               {-1000000, "-1000000"},
               {999999999, "999999999"},
               {1000000000, "1000000000"},
               {std::numeric_limits<std::int32_t>::max(), "2147483647"},
               {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
  for (const auto& c : cases) {
    std::string out;
    appendDecimalText(out, c.value);
    EXPECT_EQ(out, c.expected) << c.value;
  }
}

// The count of digits is the bit width rounded up to whole groups of four: 0xFFFFFFF has 28 bits
// and gives 7 digits, 0x10000000 has 29 and gives 8. Zero is counted as one bit wide, so it still
// shows a digit.
TEST(HexText, CapitalsWithoutLeadingZeros) {
  const struct {
    std::uint32_t value;
    const char* expected;
  } cases[] = {{0, "0"},
               {0xA, "A"},
               {0xF, "F"},
               {0x10, "10"},
               {0x2A0, "2A0"},
               {0xFFFFFFF, "FFFFFFF"},
               {0x10000000, "10000000"},
               {0xABCDEF, "ABCDEF"},
               {0x80000000U, "80000000"},
               {0xFFFFFFFFU, "FFFFFFFF"}};
  for (const auto& c : cases) {
    std::string out;
    appendHexText(out, c.value);
    EXPECT_EQ(out, c.expected) << c.value;
  }
}

// Typical entry texts: cleanName 8, cleanShort 16 and cleanLong 40 characters.
// A test changes a member, and data() views the current ones.
class EntryLines : public testing::Test {
 protected:
  // The views point into the members, so call this again after changing one; a result kept from
  // before may refer to storage that is gone.
  EntryLineData data() const { return {number_, dir_, name_, short_, long_}; }

  std::int32_t number_ = 7;
  std::string dir_ = "DRIVERS";
  std::string name_ = "MOUSE   ";
  std::string short_ = "Mouse driver    ";
  // 29 characters of text and 11 blanks make the 40.
  std::string long_ = "Microsoft mouse . serial port" + std::string(11, ' ');
  std::string out_;
};

TEST(CountLine, TwoSpacesBeforeDrivers) {
  std::string out;
  formatCountLine(out, 12, "C:\\LOTUS\\SINGLE.LBR");
  EXPECT_EQ(out, " 12  drivers in the library C:\\LOTUS\\SINGLE.LBR\r\n");
}

// Three calls share one buffer, which shows that each line appends after the last and brings its
// own CR LF. The count is not checked for sense: a negative one is printed as it is.
TEST(CountLine, NoEntriesAndNegativeCount) {
  std::string out;
  formatCountLine(out, 0, "A.LBR");
  formatCountLine(out, -1, "A.LBR");
  formatCountLine(out, -32768, "A.LBR");
  EXPECT_EQ(out,
            "  0  drivers in the library A.LBR\r\n"
            " -1  drivers in the library A.LBR\r\n"
            "%-32768  drivers in the library A.LBR\r\n");
}

// The blanks that pad the name and the short text stay, and the separator follows them: three and
// one before "Mouse", four and one before "Microsoft".
TEST_F(EntryLines, EntryLineKeepsFieldsWholeAndTrimsLong) {
  formatEntryLine(out_, data());
  EXPECT_EQ(out_,
            "  7 DRIVERS MOUSE    Mouse driver     "
            "Microsoft mouse . serial port\r\n");
}

TEST_F(EntryLines, EntryLineAppendsToBuffer) {
  out_ = "before";
  formatEntryLine(out_, data());
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(out_.rfind("before  7 DRIVERS ", 0), 0U);
}

// The five blanks at the end are four from the short text and the separator, which is written even
// with nothing after it. The comma line keeps an empty pair of quotes instead.
TEST_F(EntryLines, BlankLongTextLeavesFinalSpace) {
  long_ = std::string(40, ' ');
  formatEntryLine(out_, data());
  EXPECT_EQ(out_, "  7 DRIVERS MOUSE    Mouse driver     \r\n");
  out_.clear();
  formatCommaLine(out_, data());
  EXPECT_EQ(out_, "\"7\",\"DRIVERS\",\"MOUSE\",\"Mouse driver\",\"\"\r\n");
  out_.clear();
  // 2A0 + 150 - 40 in hexadecimal is 3B0: the 64 header bytes count in the driver length but not
  // in the body.
  formatDebugLine(out_, data(), 0x2A0, 0x150, 0x2A0 + 0x150 - 64);
  EXPECT_EQ(out_, "  7 DRIVERS MOUSE    2A0 150 3B0 Mouse driver     \r\n");
}

// The two trailing blanks of the directory and the separator put three before the name in the
// entry and debug lines. Only the comma line trims the directory.
TEST_F(EntryLines, TargetDirSpacesKeptExceptInCommaLine) {
  dir_ = "DRV  ";
  formatEntryLine(out_, data());
  EXPECT_EQ(out_,
            "  7 DRV   MOUSE    Mouse driver     "
            "Microsoft mouse . serial port\r\n");
  out_.clear();
  formatCommaLine(out_, data());
  EXPECT_EQ(out_,
            "\"7\",\"DRV\",\"MOUSE\",\"Mouse driver\","
            "\"Microsoft mouse . serial port\"\r\n");
  out_.clear();
  formatDebugLine(out_, data(), 0, 64, 0);
  EXPECT_EQ(out_,
            "  7 DRV   MOUSE    0 40 0 Mouse driver     "
            "Microsoft mouse . serial port\r\n");
}

// The marker and five digits take six positions instead of three, so the rest moves right by three
// and nothing is cut. The comma line writes the plain number, without padding or marker.
TEST_F(EntryLines, LargeEntryNumberShiftsTheLine) {
  number_ = 32767;
  formatEntryLine(out_, data());
  EXPECT_EQ(out_,
            "%32767 DRIVERS MOUSE    Mouse driver     "
            "Microsoft mouse . serial port\r\n");
  out_.clear();
  formatCommaLine(out_, data());
  EXPECT_EQ(out_.rfind("\"32767\",\"DRIVERS\",", 0), 0U);
  out_.clear();
  number_ = 1000;
  formatDebugLine(out_, data(), 0x2A0, 0x150, 0x3B0);
  EXPECT_EQ(out_.rfind("%1000 DRIVERS MOUSE    2A0 150 3B0 ", 0), 0U);
}

// The last field shows the effect best: its text is a single quote, so three quotes stand in a
// row, the opening one, the text and the closing one.
TEST(CommaLine, NothingEscaped) {
  const std::string name = "A\"B,C   ";
  const std::string shortText = "x,\"y\"" + std::string(11, ' ');
  const std::string longText = "\"" + std::string(39, ' ');
  std::string out;
  formatCommaLine(out, {12, "D\\E", name, shortText, longText});
  EXPECT_EQ(out, "\"12\",\"D\\E\",\"A\"B,C\",\"x,\"y\"\",\"\"\"\r\n");
}

// Blank texts shrink to nothing but keep their quotes and commas, so the line still has five
// fields.
TEST(CommaLine, AllFieldsBlank) {
  const std::string name(8, ' ');
  const std::string shortText(16, ' ');
  const std::string longText(40, ' ');
  std::string out;
  formatCommaLine(out, {1, " ", name, shortText, longText});
  EXPECT_EQ(out, "\"1\",\"\",\"\",\"\",\"\"\r\n");
}

struct DebugCase {
  const char* name;
  std::int32_t bodyOffset;
  std::int16_t driverLength;
  const char* expectedHex;  // offset, length and end texts
  friend void PrintTo(const DebugCase& c, std::ostream* os) { *os << c.name; }
};

class DebugLineHex : public testing::TestWithParam<DebugCase> {};

TEST_P(DebugLineHex, ShowsOffsetLengthAndEnd) {
  const DebugCase& c = GetParam();
  const std::string name = "NAME    ";
  const std::string shortText = "SHORT           ";
  const std::string longText = "LONG" + std::string(36, ' ');
  // The caller forms the end exactly, in a wider type.
  const std::int64_t bodyEnd = std::int64_t{c.bodyOffset} + c.driverLength - 64;
  std::string out;
  formatDebugLine(out, {3, "D", name, shortText, longText}, c.bodyOffset,
                  c.driverLength, bodyEnd);
  EXPECT_EQ(out, std::string("  3 D NAME     ") + c.expectedHex +
                     " SHORT            LONG\r\n");
}

// The ends wrap as a 32-bit sum would. EndBelowZero is 16 + 32 - 64 = -16, shown as FFFFFFF0.
// EndBelowInt32 goes 32 below the lowest value and so shows as the large positive 7FFFFFE0.
INSTANTIATE_TEST_SUITE_P(
    Values, DebugLineHex,
    testing::Values(
        DebugCase{"Typical", 0x2A0, 0x150, "2A0 150 3B0"},
        DebugCase{"ZeroOffset", 0, 64, "0 40 0"},
        // FF FF is 16 bits wide, and its end lies 65 bytes before the offset.
        DebugCase{"LengthMinusOne", 0x1000, -1, "1000 FFFF FBF"},
        DebugCase{"LengthMostPositive", 0x10, 0x7FFF, "10 7FFF 7FCF"},
        DebugCase{"LengthBelowHeader", 0x100, 0x20, "100 20 E0"},
        DebugCase{"NegativeOffset", -16, 0x150, "FFFFFFF0 150 100"},
        DebugCase{"EndBelowZero", 0x10, 0x20, "10 20 FFFFFFF0"},
        // Ends outside the signed 32-bit range show their low 32 bits.
        DebugCase{"EndAboveInt32", 0x7FFFFFF0, 0x7FFF,
                  "7FFFFFF0 7FFF 80007FAF"},
        DebugCase{"EndBelowInt32", std::numeric_limits<std::int32_t>::min(),
                  0x20, "80000000 20 7FFFFFE0"},
        DebugCase{"EndBelowInt32ByLength",
                  std::numeric_limits<std::int32_t>::min() + 5, -1,
                  "80000005 FFFF 7FFFFFC4"}),
    [](const testing::TestParamInfo<DebugCase>& param) {
      // The case name becomes part of the test's name, so it has to be unique in the table and
      // free of blanks and punctuation.
      return std::string(param.param.name);
    });

TEST(ListingEnd, LineEndAlone) {
  std::string out = "x";
  formatListingEnd(out);
  EXPECT_EQ(out, "x\r\n");
}

// Forty times " . " makes 120 characters, the longest long text. Only its final blank is trimmed,
// hence the 119; the leading blank stays and follows the separator. With a directory of 200
// characters the line must still come out whole.
TEST(EntryLine, LongLineIsNotWrapped) {
  const std::string dir(200, 'D');
  const std::string name = "N       ";
  const std::string shortText(16, 'S');
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += " . ";
  std::string out;
  formatEntryLine(out, {5, dir, name, shortText, longText});
  EXPECT_EQ(out, "  5 " + dir + " " + name + " " + shortText + " " +
                     longText.substr(0, 119) + "\r\n");
}

}  // namespace
}  // namespace drvlib::output
