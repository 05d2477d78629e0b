// Reading the library through its read-ahead blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/opener_test_fixture.hpp"

namespace drvlib::files {
namespace {

// Records read through a read-ahead block are the records read one by one,
// zero fill past the end of the file included, whatever the file's length.
TEST_F(FileAccessTest, RecordsReadInBlocksAreTheSameRecords) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>('A' + i % 26);
  for (const std::size_t length : {0UL, 1UL, 83UL, 84UL, 85UL, 163UL, 300UL}) {
    SCOPED_TRACE(length);
    put("lib.lbr", bytes.substr(0, length));
    FileSystem files = fileSystem(host_);
    OpenFile single = openBinary(files, "lib.lbr", Step::kOpenLibrary);
    OpenFile blocks = openBinary(files, "lib.lbr", Step::kOpenLibrary);
    blocks.readRecordsInBlocks(100);
    for (const std::int64_t position : {1, 5, 85, 165, 245, 85, 1, 400}) {
      std::array<std::uint8_t, 80> one{};
      std::array<std::uint8_t, 80> other{};
      other.fill(0xEE);
      single.readRecord(position, one, Step::kReadEntry);
      blocks.readRecord(position, other, Step::kReadEntry);
      EXPECT_EQ(one, other) << position;
      EXPECT_EQ(single.position(), blocks.position());
    }
  }
}

TEST_F(FileAccessTest, CountedReadsInBlocksAreTheSameBytes) {
  // Bodies viewed through the library's read-ahead: the bytes readCounted
  // gives, with the end of the file inside a body, past it, and a block
  // that the host refuses, which leaves the exact bytes to a read of their
  // own: its failure is the one reported.
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>('A' + i % 26);
  put("lib.lbr", bytes);
  FileSystem files = fileSystem(host_);
  OpenFile single = openBinary(files, "lib.lbr", Step::kOpenLibrary);
  OpenFile blocks = openBinary(files, "lib.lbr", Step::kOpenLibrary);
  blocks.readRecordsInBlocks(100);
  std::vector<std::uint8_t> one;
  std::vector<std::uint8_t> other;
  const std::pair<std::int64_t, std::int32_t> reads[] = {
      {1, 10}, {11, 500}, {5, 20}, {2990, 40}, {4000, 5}, {100, 0}, {1, 3000}};
  for (const auto& [position, count] : reads) {
    SCOPED_TRACE(position);
    single.setPosition(position, Step::kPositionDriverBody);
    blocks.setPosition(position, Step::kPositionDriverBody);
    const std::size_t got =
        single.readCounted(count, one, Step::kReadDriverBody);
    const auto view = blocks.viewCounted(count, other, Step::kReadDriverBody);
    EXPECT_EQ(std::vector<std::uint8_t>(view.begin(), view.end()),
              std::vector<std::uint8_t>(
                  one.begin(), one.begin() + static_cast<std::ptrdiff_t>(got)));
    EXPECT_EQ(single.position(), blocks.position());
  }

  for (const int failures : {1, 2}) {
    SCOPED_TRACE(failures);
    FaultyHostFiles host;
    FileSystem faulty = fileSystem(host);
    OpenFile library = openBinary(faulty, "lib.lbr", Step::kOpenLibrary);
    library.readRecordsInBlocks(100);
    host.fail(HostCall::kRead, host.calls(HostCall::kRead) + 1, EIO, failures);
    library.setPosition(11, Step::kPositionDriverBody);
    if (failures == 1) {
      const auto view = library.viewCounted(5, other, Step::kReadDriverBody);
      EXPECT_EQ(std::string(view.begin(), view.end()), "KLMNO");
    } else {
      EXPECT_EQ(failureOf([&] {
                  library.viewCounted(5, other, Step::kReadDriverBody);
                }),
                FailureCode::kDeviceIoError);
    }
  }
}

}  // namespace
}  // namespace drvlib::files
