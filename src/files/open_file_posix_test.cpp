// An open file on its own, made as the opener makes one, in a real
// temporary directory.
#include "files/open_file.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>

#include "files/host_errors.hpp"
#include "support/failure_of.hpp"
#include "support/faulty_host_files.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

using testkit::FaultyHostFiles;
using testkit::HostCall;

class OpenFileTest : public testkit::TempDirTest {
 protected:
  OpenFile openAs(const char* name, Opening how, std::int64_t size) {
    return OpenFile(host_, sinks_,
                    Fd(host_, host_.openFile(rootFd(), name, how)),
                    FileKind::kDisk, Access::kBinary, false, size);
  }
  FaultyHostFiles host_;
  DeviceSinks sinks_;
};

TEST_F(OpenFileTest, HeldToWhatIsWrittenItIsCutAtItsCloseAndClosedOnce) {
  put("FILE", "0123456789");
  OpenFile file = openAs("FILE", Opening::kReadWrite, 10);
  file.holdOnlyWhatIsWritten();
  file.write("ab", Step::kWriteCountLine);
  file.close(Step::kWriteCountLine);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(get("FILE"), "ab");
  // The end of the run finds it closed.
  file.closeAtRunEnd(Step::kWriteCountLine);
  EXPECT_EQ(host_.calls(HostCall::kTruncate), 1);
  EXPECT_EQ(host_.calls(HostCall::kClose), 1);
}

TEST_F(OpenFileTest, AWriteRefusedForWeakerAccessIsTheFirstRefusal) {
  put("FILE", "0123456789");
  OpenFile file = openAs("FILE", Opening::kRead, 10);
  file.noteWeakerAccess(EACCES);
  file.holdOnlyWhatIsWritten();
  const auto failure =
      testkit::failureOf([&] { file.write("ab", Step::kWriteCountLine); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->failureCode, openFailure(EACCES, Access::kBinary, false));
  EXPECT_EQ(failure->hostError, EACCES);
  // Such a file cannot be cut either: its close leaves it as it stands.
  file.closeAtRunEnd(Step::kWriteCountLine);
  EXPECT_EQ(host_.calls(HostCall::kTruncate), 0);
  EXPECT_EQ(get("FILE"), "0123456789");
}

TEST_F(OpenFileTest, RecordsReadInBlocksCostOneHostReadABlock) {
  std::string bytes(200, 'r');
  put("LIB", bytes);
  OpenFile file = openAs("LIB", Opening::kReadWrite, 200);
  file.readRecordsInBlocks(128);
  std::array<std::uint8_t, 32> record{};
  for (const std::int64_t position : {1, 33, 65, 97}) {
    file.readRecord(position, record, Step::kReadEntry);
  }
  EXPECT_EQ(file.hostReads(), 1U);
  file.readRecord(129, record, Step::kReadEntry);
  EXPECT_EQ(file.hostReads(), 2U);
  EXPECT_EQ(host_.calls(HostCall::kRead), 2);
  // A write makes the block stale: the next record is read again.
  file.setPosition(1, Step::kWriteCountLine);
  file.write("W", Step::kWriteCountLine);
  file.readRecord(1, record, Step::kReadEntry);
  EXPECT_EQ(file.hostReads(), 3U);
  EXPECT_EQ(record[0], 'W');
}

}  // namespace
}  // namespace drvlib::files
