/*
 * Checks which host name is kept for one upper-cased form, and that lookups stay right while the
 * table grows, is cleared and is used again.
 */
#include "files/name_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace drvlib::files {
namespace {

std::string found(const NameTable& table, std::string_view upper) {
  const std::string* name = table.find(upper);
  return name == nullptr ? "(none)" : *name;
}

TEST(NameTable, OneUpperCasedFormKeepsTheFirstHostNameInByteOrder) {
  // Both orders of adding must keep the same name: "A.Dvr" sorts first because 'A' is 0x41 and 'a'
  // 0x61.
  for (const bool lowerFirst : {true, false}) {
    NameTable table;
    EXPECT_EQ(found(table, "A.DVR"), "(none)");
    table.add(lowerFirst ? "a.dvr" : "A.Dvr");
    table.add(lowerFirst ? "A.Dvr" : "a.dvr");
    table.add("\xE9.dvr");
    EXPECT_EQ(table.size(), 2U);
    EXPECT_EQ(found(table, "A.DVR"), "A.Dvr");
    // Only a..z are folded.
    EXPECT_EQ(found(table, "\xE9.DVR"), "\xE9.dvr");
    EXPECT_EQ(found(table, "\xC9.DVR"), "(none)");
    // find does not fold its argument, so a lower-case key misses.
    EXPECT_EQ(found(table, "a.dvr"), "(none)");
  }
}

TEST(NameTable, ManyNamesAcrossItsGrowthAClearAndAReserve) {
  NameTable table;
  for (int round = 0; round < 2; ++round) {
    constexpr int kNames = 20000;
    for (int i = 0; i < kNames; ++i) table.add("d" + std::to_string(i));
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kNames));
    for (int i = 0; i < kNames; ++i) {
      ASSERT_EQ(found(table, "D" + std::to_string(i)), "d" + std::to_string(i));
      ASSERT_EQ(found(table, "E" + std::to_string(i)), "(none)");
    }
    table.clear();
    EXPECT_EQ(found(table, "D1"), "(none)");
    // Five names need only 16 slots, so the larger array stays and the second round fills it
    // without growing.
    table.reserve(5);
  }
}

}  // namespace
}  // namespace drvlib::files
