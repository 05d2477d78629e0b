#include "files/output_buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace drvlib::files {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the buffer hands on, one string a block.
struct Blocks {
  std::vector<std::string> written;
  void operator()(const std::uint8_t* data, std::size_t size) {
    written.emplace_back(reinterpret_cast<const char*>(data), size);
  }
};

TEST(OutputBuffer, HandsOnEachFullBlockWholeAndKeepsTheRest) {
  OutputBuffer buffer;
  buffer.reserve(6);
  Blocks blocks;
  auto write = [&](const std::uint8_t* data, std::size_t size) {
    blocks(data, size);
  };
  buffer.append(bytesOf("abc"), 4, write);
  EXPECT_TRUE(blocks.written.empty());
  buffer.append(bytesOf("defghij"), 4, write);
  EXPECT_EQ(blocks.written, (std::vector<std::string>{"abcd", "efgh"}));
  EXPECT_EQ(buffer.size(), 2U);
  // What is handed on is gone from the buffer before the write is made.
  buffer.handOn([&](const std::uint8_t* data, std::size_t size) {
    EXPECT_EQ(buffer.size(), 0U);
    blocks(data, size);
  });
  EXPECT_EQ(blocks.written.back(), "ij");
  buffer.handOn(write);
  EXPECT_EQ(blocks.written.size(), 3U);
}

TEST(OutputBuffer, TextTakesTheHostsLineEnds) {
  struct Case {
    std::string_view in;
    bool crLf;
    std::string_view out;
  };
  for (const Case& c : {
           Case{"a\r\nb\r\n", false, "a\nb\n"},
           Case{"a\rb\r", false, "a\rb\r"},
           Case{"a\r\nb\nc", true, "a\r\nb\r\nc"},
           Case{"\n\r\n", true, "\r\n\r\n"},
       }) {
    SCOPED_TRACE(c.in);
    // A block of 3 bytes: a line end split between two blocks is still the
    // host's.
    OutputBuffer buffer;
    buffer.reserve(3);
    Blocks blocks;
    auto write = [&](const std::uint8_t* data, std::size_t size) {
      blocks(data, size);
    };
    buffer.appendText(bytesOf(c.in), c.crLf, write);
    buffer.handOn(write);
    std::string all;
    for (const std::string& block : blocks.written) {
      EXPECT_LE(block.size(), 3U);
      all += block;
    }
    EXPECT_EQ(all, c.out);
  }
}

}  // namespace
}  // namespace drvlib::files
