#include "files/read_ahead.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

namespace drvlib::files {
namespace {

// A file of `bytes` read as the host reads it, at most `most` bytes a call.
struct FakeFile {
  std::string bytes;
  std::size_t most = 1 << 20;
  int reads = 0;
  ssize_t operator()(std::uint8_t* data, std::size_t size,
                     std::int64_t offset) {
    ++reads;
    const auto at = static_cast<std::size_t>(offset);
    if (at >= bytes.size()) return 0;
    const std::size_t n = std::min({size, most, bytes.size() - at});
    std::memcpy(data, bytes.data() + at, n);
    return static_cast<ssize_t>(n);
  }
};

std::string_view text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(ReadAhead, ServesTheReadsInsideTheBlockAndNoOthers) {
  FakeFile file{"0123456789abcdef"};
  ReadAhead block;
  EXPECT_FALSE(block.holds(0, 1));
  EXPECT_EQ(block.fill(4, 8, file), 8);
  EXPECT_EQ(file.reads, 1);
  struct Case {
    std::int64_t offset;
    std::size_t size;
    bool held;
  };
  for (const Case& c :
       {Case{4, 8, true}, Case{6, 3, true}, Case{11, 1, true},
        Case{3, 2, false}, Case{10, 3, false}, Case{12, 1, false}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(block.holds(c.offset, c.size), c.held);
  }
  EXPECT_EQ(text(block.view(6, 3)), "678");
  block.drop();
  EXPECT_FALSE(block.holds(6, 3));
}

TEST(ReadAhead, TheEndOfTheFileIsOnlyWhereAReadGaveNothing) {
  // A read that brings fewer bytes than asked is no end: what lies past it
  // is not held.
  FakeFile file{"0123456789", 4};
  ReadAhead block;
  EXPECT_EQ(block.fill(2, 8, file), 4);
  EXPECT_TRUE(block.holds(2, 4));
  EXPECT_FALSE(block.holds(4, 4));
  // A read past the end gives nothing: every read from there on is held,
  // and gives no bytes.
  EXPECT_EQ(block.fill(10, 8, file), 0);
  EXPECT_TRUE(block.holds(10, 100));
  EXPECT_TRUE(block.view(10, 100).empty());
  EXPECT_FALSE(block.holds(11, 1));
}

TEST(ReadAhead, ARefusedReadLeavesNothingHeld) {
  ReadAhead block;
  FakeFile file{"0123456789"};
  block.fill(0, 8, file);
  EXPECT_EQ(block.fill(0, 8,
                       [](std::uint8_t*, std::size_t, std::int64_t) {
                         return ssize_t{-1};
                       }),
            -1);
  EXPECT_FALSE(block.holds(0, 1));
}

}  // namespace
}  // namespace drvlib::files
