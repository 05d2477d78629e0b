#include "library/library.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace drvlib::library {
namespace {

TEST(LibraryLayout, FieldsAreLittleEndianAndSigned) {
  DirectoryEntry entry;
  const std::uint8_t bytes[] = {0xF0, 0xFF, 0xFF, 0xFF};  // -16
  std::copy(std::begin(bytes), std::end(bytes), entry.raw.begin() + 8);
  entry.raw[16] = 0x00;
  entry.raw[17] = 0x80;
  EXPECT_EQ(entry.bodyOffset(), -16);
  EXPECT_EQ(entry.driverLength(), INT16_MIN);
  entry.raw[16] = 0x50;
  entry.raw[17] = 0x01;
  EXPECT_EQ(entry.driverLength(), 0x150);
  EXPECT_EQ(entry.driverHeader().data(), entry.raw.data() + 16);
}

TEST(LibraryLayout, Positions) {
  EXPECT_EQ(entryPosition(1), 5);
  EXPECT_EQ(entryPosition(3), 165);
  EXPECT_EQ(entryPosition(32767), 2621285);
  EXPECT_EQ(bodyPosition(0), 1);
  EXPECT_EQ(bodyPosition(-1), 0);
  EXPECT_EQ(bodyPosition(INT32_MAX - 1), INT32_MAX);
  try {
    bodyPosition(INT32_MAX);
    ADD_FAILURE() << "no overflow";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.failureCode, FailureCode::kOverflow);
  }
}

}  // namespace
}  // namespace drvlib::library
