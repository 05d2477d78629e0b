/*
 * Drives GatheredCloses with real descriptors put at chosen numbers, then checks the result from
 * two sides: the kernel's word on whether each number is still open, and the host's count of
 * closes of each kind. nullAt makes the descriptors and isOpen asks about them. FaultyHostFiles
 * counts the calls and can be told to refuse one. Counts add up over the life of a host, so each
 * case starts with a new one.
 */
#include "files/gathered_closes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/faulty_host_files.hpp"

namespace drvlib::files {
namespace {

using testkit::FaultyHostFiles;
using testkit::HostCall;

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails once the number
// is closed.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A descriptor of the null device at exactly `number`.
Fd nullAt(HostFiles& host, int number) {
  const int opened =
      host.openFile(kProcessDirectory, "/dev/null", Opening::kRead);
  // F_DUPFD_CLOEXEC gives the lowest free number that is not below `number`, so a number already
  // taken shows as a higher one in the expectation below. The first descriptor is closed past the
  // host, which keeps it out of the kClose count.
  const int placed = ::fcntl(opened, F_DUPFD_CLOEXEC, number);
  ::close(opened);
  EXPECT_EQ(placed, number) << "descriptor " << number << " is taken";
  return Fd(host, placed);
}

struct Case {
  std::vector<int> numbers;  // in the order handed in
  int inOneCall;             // runs closed in one call
  int alone;                 // descriptors closed one by one
};

TEST(GatheredCloses, EachRunOfConsecutiveNumbersIsClosedInOneCall) {
  // In the third row 300-301 and 303-304 take one range call each, and 306, a run of one, is
  // closed alone.
  const Case cases[] = {
      {{300, 301, 302, 303}, 1, 0},
      {{303, 300, 302, 301}, 1, 0},  // in any order
      {{300, 301, 303, 304, 306}, 2, 1},
      {{300, 302}, 0, 2},
  };
  for (const Case& c : cases) {
    FaultyHostFiles host;
    {
      GatheredCloses closes(host, 32);
      for (int number : c.numbers) closes.add(nullAt(host, number));
      for (int number : c.numbers) EXPECT_TRUE(isOpen(number)) << number;
      // The bound of 32 is larger than any row, so nothing may be closed before closeAll.
      EXPECT_EQ(host.calls(HostCall::kClose), 0);
      closes.closeAll();
      for (int number : c.numbers) EXPECT_FALSE(isOpen(number)) << number;
    }
    // Counted after the destructor has run too, which must find nothing left to close.
    EXPECT_EQ(host.calls(HostCall::kCloseRange), c.inOneCall);
    EXPECT_EQ(host.calls(HostCall::kClose), c.alone);
  }
}

TEST(GatheredCloses, AHostThatRefusesARunClosesEachAloneFromThenOn) {
  for (const int refusal : {ENOSYS, EPERM, EINVAL}) {
    FaultyHostFiles host;
    host.fail(HostCall::kCloseRange, 1, refusal);
    GatheredCloses closes(host, 32);
    const std::vector<int> numbers{300, 301, 302, 310, 311};
    for (int number : numbers) closes.add(nullAt(host, number));
    closes.closeAll();
    for (int number : numbers) EXPECT_FALSE(isOpen(number)) << number;
    // The refused call is counted. Its run 300-302 falls back to three single closes, and 310-311
    // is not tried as a range at all, which gives five.
    EXPECT_EQ(host.calls(HostCall::kCloseRange), 1);
    EXPECT_EQ(host.calls(HostCall::kClose), 5);
  }
}

TEST(GatheredCloses, TheBoundClosesEveryOneAndNoneIsClosedTwice) {
  FaultyHostFiles host;
  {
    GatheredCloses closes(host, 3);
    closes.add(nullAt(host, 300));
    closes.add(nullAt(host, 301));
    EXPECT_TRUE(isOpen(300));
    // The third descriptor reaches the bound of 3, so add itself closes 300 to 302 in one range
    // call.
    closes.add(nullAt(host, 302));
    EXPECT_FALSE(isOpen(300));
    EXPECT_FALSE(isOpen(302));
    EXPECT_EQ(host.calls(HostCall::kCloseRange), 1);
    // What is left waiting is closed when the gathering ends.
    closes.add(nullAt(host, 303));
    closes.closeAll();
    // A second closeAll must find nothing waiting: a number closed twice could by then belong to
    // another file.
    closes.closeAll();
  }
  EXPECT_FALSE(isOpen(303));
  EXPECT_EQ(host.calls(HostCall::kCloseRange), 1);
  EXPECT_EQ(host.calls(HostCall::kClose), 1);
}

TEST(GatheredCloses, ABorrowedDescriptorIsNeverClosedAndNoBoundClosesAtOnce) {
  FaultyHostFiles host;
  Fd owner = nullAt(host, 300);
  {
    GatheredCloses closes(host, 32);
    closes.add(Fd::borrow(owner.get()));
    closes.add(nullAt(host, 301));
  }
  EXPECT_TRUE(isOpen(300));
  EXPECT_FALSE(isOpen(301));
  GatheredCloses atOnce(host, 0);
  EXPECT_FALSE(atOnce.gathers());
  atOnce.add(nullAt(host, 302));
  EXPECT_FALSE(isOpen(302));
  // These are 301, closed when its gathering ended, and 302, closed within add; `owner` still
  // holds 300.
  EXPECT_EQ(host.calls(HostCall::kClose), 2);
}

}  // namespace
}  // namespace drvlib::files
