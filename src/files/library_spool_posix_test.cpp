/*
 * Checks spoolBlocks against sources written as lambdas: its result on success, on a refused read
 * or write, and on a break thrown out of the source. A FaultyHostFiles opens the files, counts the
 * closes and can refuse or shorten a chosen write. The number of kClose calls then tells each test
 * whether the descriptor was handed back or let go.
 */
#include "files/library_spool.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "breaks/break_check.hpp"
#include "support/faulty_host_files.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

using testkit::FaultyHostFiles;
using testkit::HostCall;

// A source that delivers `blocks` one per read, then its end.
SpoolRead blocksOf(std::vector<std::string> blocks) {
  // The position lives in the lambda, so each call goes on with the next block, and reads after
  // the last keep giving 0.
  return [blocks = std::move(blocks), next = std::size_t{0}](
             char* data, std::size_t size) mutable -> std::int64_t {
    if (next == blocks.size()) return 0;
    const std::string& block = blocks[next++];
    EXPECT_LE(block.size(), size);
    std::memcpy(data, block.data(), block.size());
    return static_cast<std::int64_t>(block.size());
  };
}

class LibrarySpool : public testkit::TempDirTest {
 protected:
  Fd newSpool() {
    return Fd(host_, host_.openFile(rootFd(), "spool", Opening::kCreateNew));
  }
  FaultyHostFiles host_;
};

TEST_F(LibrarySpool, CopiesEveryBlockInOrderAndGivesTheFileBack) {
  Fd spool = newSpool();
  // Noted before the move, to compare with the descriptor that comes back.
  const int fd = spool.get();
  // blocksOf hands out a block whole, so the middle one needs a buffer of at least 65536 bytes.
  Spooled copy = spoolBlocks(host_, std::move(spool),
                             blocksOf({"LBR", std::string(65536, 'x'), "end"}));
  ASSERT_TRUE(copy.fd.valid());
  EXPECT_EQ(copy.fd.get(), fd);
  EXPECT_EQ(copy.error, 0);
  EXPECT_EQ(host_.calls(HostCall::kClose), 0);
  EXPECT_EQ(get("spool"), "LBR" + std::string(65536, 'x') + "end");
}

TEST_F(LibrarySpool, AFailedCopyClosesTheFileOnceAndGivesTheCause) {
  struct Case {
    std::string_view name;
    int failedRead;  // the source's read that is refused (0: none)
    int failedWrite;
    int writeError;  // 0: the write takes one byte short
    int cause;
  };
  for (const Case& c : {Case{"refused read", 2, 0, 0, EIO},
                        Case{"refused write", 0, 2, EFBIG, EFBIG},
                        Case{"short write", 0, 1, 0, ENOSPC}}) {
    SCOPED_TRACE(c.name);
    // A new host per case: its call counts and planned faults start afresh.
    FaultyHostFiles host;
    if (c.failedWrite != 0 && c.writeError != 0) {
      host.fail(HostCall::kWrite, c.failedWrite, c.writeError);
    } else if (c.failedWrite != 0) {
      // Write 1 takes 2 of the 3 bytes of "abc"; the copy must then give ENOSPC.
      host.shortWrites(c.failedWrite, 2);
    }
    Fd spool(host, host.openFile(rootFd(), std::string(c.name).c_str(),
                                 Opening::kCreateNew));
    int reads = 0;
    Spooled copy = spoolBlocks(host, std::move(spool),
                               [&](char* data, std::size_t) -> std::int64_t {
                                 if (++reads == c.failedRead) {
                                   errno = c.cause;
                                   return -1;
                                 }
                                 std::memcpy(data, "abc", 3);
                                 return reads < 3 ? 3 : 0;
                               });
    EXPECT_FALSE(copy.fd.valid());
    EXPECT_EQ(copy.error, c.cause);
    EXPECT_EQ(host.calls(HostCall::kClose), 1);
  }
}

TEST_F(LibrarySpool, ABreakDuringTheCopyClosesTheFile) {
  Fd spool = newSpool();
  EXPECT_THROW(
      spoolBlocks(host_, std::move(spool),
                  [](char*, std::size_t) -> std::int64_t { throw BreakRun{}; }),
      BreakRun);
  // The exception leaves no Spooled to look at, so the close count alone shows that the file was
  // let go, and just once.
  EXPECT_EQ(host_.calls(HostCall::kClose), 1);
}

}  // namespace
}  // namespace drvlib::files
