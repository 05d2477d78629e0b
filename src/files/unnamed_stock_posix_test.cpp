// The stock of unnamed files: the k-th file taken is the k-th made, a
// refusal comes at its own turn and the stock starts again after it, the
// end leaves no thread and no descriptor behind, and a low descriptor
// limit makes the files in turn, without a thread.
#include "files/unnamed_stock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

// Entries of a /proc directory of this process: its descriptors, its
// threads.
int entriesOf(const char* path) {
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count;
}
int threads() { return entriesOf("/proc/self/task"); }
// A thread joined leaves /proc a moment after the join: the count, once it
// is down to `expected` or after a bounded wait.
int threadsOnceDownTo(int expected) {
  int count = threads();
  for (int tries = 0; count > expected && tries < 100000; ++tries) {
    ::sched_yield();
    count = threads();
  }
  return count;
}
int descriptors() { return entriesOf("/proc/self/fd"); }

// Each file made holds its own number, one after the other from 1; the
// opening numbered `refusedAt` is refused with `refusal`.
std::atomic<int> madeSoFar{0};
int refusedAt = 0;
int refusal = 0;
int numberedOpen(int dirFd) {
  const int number = madeSoFar.fetch_add(1) + 1;
  if (number == refusedAt) {
    errno = refusal;
    return -1;
  }
  const int fd = openUnnamed(dirFd);
  if (fd >= 0 && ::pwrite(fd, &number, sizeof number, 0) != sizeof number) {
    ::close(fd);
    return -1;
  }
  return fd;
}
int numberOf(int fd) {
  int number = 0;
  if (::pread(fd, &number, sizeof number, 0) != sizeof number) return -1;
  return number;
}

class UnnamedStockTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    madeSoFar = 0;
    refusedAt = 0;
    dirFd_ = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd_, 0);
    const int probe = openUnnamed(dirFd_);
    if (probe < 0) GTEST_SKIP() << "no unnamed files here";
    ::close(probe);
  }
  void TearDown() override {
    if (dirFd_ >= 0) ::close(dirFd_);
    TempDirTest::TearDown();
  }
  int dirFd_ = -1;
};

TEST_F(UnnamedStockTest, TakesTheFilesInTheOrderMadeAndLeavesNothingAtTheEnd) {
  const int descriptorsBefore = descriptors();
  UnnamedStock stock(numberedOpen);
  for (int k = 1; k <= 200; ++k) {
    const int fd = stock.take(dirFd_);
    ASSERT_GE(fd, 0) << k;
    EXPECT_EQ(numberOf(fd), k);
    ::close(fd);
  }
  EXPECT_GT(stock.depth(dirFd_), 0);
  const int running = threads();
  stock.end(dirFd_);
  EXPECT_EQ(threadsOnceDownTo(running - 1), running - 1);
  EXPECT_EQ(descriptors(), descriptorsBefore);
  EXPECT_EQ(entriesOf(dir().c_str()), 0);
  // A second use of the directory starts a stock of its own.
  const int fd = stock.take(dirFd_);
  EXPECT_GT(numberOf(fd), 200);
  ::close(fd);
}

TEST_F(UnnamedStockTest, ARefusalComesAtItsOwnTurnAndTheStockStartsAgain) {
  for (const int error : {ENOSPC, EMFILE, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    madeSoFar = 0;
    refusedAt = 10;
    refusal = error;
    UnnamedStock stock(numberedOpen);
    for (int k = 1; k < 10; ++k) {
      const int fd = stock.take(dirFd_);
      ASSERT_GE(fd, 0) << k;
      EXPECT_EQ(numberOf(fd), k);
      ::close(fd);
    }
    errno = 0;
    EXPECT_EQ(stock.take(dirFd_), -1);
    EXPECT_EQ(errno, error);
    // The stock has ended with the refusal, nothing made past it.
    EXPECT_EQ(stock.depth(dirFd_), 0);
    EXPECT_EQ(madeSoFar.load(), 10);
    const int fd = stock.take(dirFd_);
    EXPECT_EQ(numberOf(fd), 11);
    ::close(fd);
  }
}

TEST_F(UnnamedStockTest, AnotherDirectoryIsServedInTurn) {
  UnnamedStock stock(numberedOpen);
  const int first = stock.take(dirFd_);
  const int threadsWithStock = threads();
  const int other = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  const int fd = stock.take(other);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(stock.depth(other), 0);
  stock.end(other);  // not the stock's: nothing stops
  EXPECT_EQ(threads(), threadsWithStock);
  ::close(fd);
  ::close(other);
  ::close(first);
}

TEST_F(UnnamedStockTest, ALowDescriptorLimitMakesEachFileInTurn) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = static_cast<rlim_t>(descriptors()) + 30;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  {
    UnnamedStock stock(numberedOpen);
    const int fd = stock.take(dirFd_);
    EXPECT_EQ(numberOf(fd), 1);
    // No thread: nothing made ahead.
    EXPECT_EQ(stock.depth(dirFd_), 0);
    EXPECT_EQ(madeSoFar.load(), 1);
    ::close(fd);
  }
  // Room for a few: a shallow stock, within the limit.
  low.rlim_cur = static_cast<rlim_t>(descriptors()) + 60;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  {
    UnnamedStock stock(numberedOpen);
    const int fd = stock.take(dirFd_);
    EXPECT_GE(stock.depth(dirFd_), 4);
    EXPECT_LE(stock.depth(dirFd_), 14);
    ::close(fd);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
}

}  // namespace
}  // namespace drvlib::files
