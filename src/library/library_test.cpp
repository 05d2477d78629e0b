/*
 * Pins the byte layout of a directory entry and the arithmetic on its fields, working on entries
 * built in memory with no file behind them. The positions and lengths are tried at both sides of
 * the point where they overflow.
 */
#include "library/library.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "support/failure_of.hpp"

namespace drvlib::library {
namespace {

TEST(LibraryLayout, FieldsAreLittleEndianAndSigned) {
  DirectoryEntry entry;
  const std::uint8_t bytes[] = {0xF0, 0xFF, 0xFF, 0xFF};  // -16
  std::copy(std::begin(bytes), std::end(bytes), entry.raw.begin() + 8);
  // The low byte comes first: 00 80 is 0x8000, read as -32768, and 50 01 below is 0x0150.
  entry.raw[16] = 0x00;
  entry.raw[17] = 0x80;
  EXPECT_EQ(entry.bodyOffset(), -16);
  EXPECT_EQ(entry.driverLength(), INT16_MIN);
  entry.raw[16] = 0x50;
  entry.raw[17] = 0x01;
  EXPECT_EQ(entry.driverLength(), 0x150);
  // Equal addresses show that the header is a view into raw, not a copy.
  EXPECT_EQ(entry.driverHeader().data(), entry.raw.data() + 16);
}

TEST(LibraryLayout, Positions) {
  EXPECT_EQ(entryPosition(1), 5);
  EXPECT_EQ(entryPosition(3), 165);
  EXPECT_EQ(entryPosition(32767), 2621285);
  EXPECT_EQ(bodyPosition(0), 1);
  // A negative offset is not refused here; -1 gives 0, just before the first position.
  EXPECT_EQ(bodyPosition(-1), 0);
  EXPECT_EQ(bodyPosition(INT32_MAX - 1), INT32_MAX);
  const auto overflow = testkit::failureOf([] { bodyPosition(INT32_MAX); });
  ASSERT_TRUE(overflow) << "no overflow";
  EXPECT_EQ(overflow->failureCode, FailureCode::kOverflow);
}

TEST(LibraryLayout, BodyLengthIsTheDriverLengthLessItsHeader) {
  const std::pair<std::int16_t, std::int16_t> lengths[] = {
      {64, 0},
      {65, 1},
      {63, -1},
      {0, -64},
      {-1, -65},
      {INT16_MAX, 32703},
      {INT16_MIN + 64, INT16_MIN},
  };
  for (const auto& [driverLength, body] : lengths) {
    EXPECT_EQ(bodyLength(driverLength, Step::kDriverBodyLength), body)
        << driverLength;
  }
  // Both ends of the overflowing range: -32705 - 64 = -32769 is one too low, while -32704 in the
  // last row above still fits.
  for (const int driverLength : {INT16_MIN, INT16_MIN + 63}) {
    const auto overflow = testkit::failureOf([&] {
      bodyLength(static_cast<std::int16_t>(driverLength),
                 Step::kCodeTailBodyLength);
    });
    if (!overflow) {
      ADD_FAILURE() << "no overflow for " << driverLength;
      continue;
    }
    EXPECT_EQ(overflow->failureCode, FailureCode::kOverflow);
    EXPECT_EQ(overflow->step, Step::kCodeTailBodyLength);
  }
}

}  // namespace
}  // namespace drvlib::library
