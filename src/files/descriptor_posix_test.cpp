/*
 * Checks who closes a descriptor held by Fd, by counting the closes that reach a FaultyHostFiles
 * and making some of them fail. Each test opens /dev/null, so a real descriptor is behind every
 * count.
 */
#include "files/descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/faulty_host_files.hpp"

namespace drvlib::files {
namespace {

using testkit::FaultyHostFiles;
using testkit::HostCall;

int openNull(HostFiles& host) {
  return host.openFile(files::kProcessDirectory, "/dev/null",
                       files::Opening::kRead);
}

TEST(Fd, AMoveHandsTheDescriptorOverAndItIsClosedOnce) {
  FaultyHostFiles host;
  {
    Fd first(host, openNull(host));
    ASSERT_TRUE(first.valid());
    const int fd = first.get();
    Fd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), fd);
    Fd third;
    third = std::move(second);
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(third.get(), fd);
    // Taking another descriptor closes the one held.
    third = Fd(host, openNull(host));
    // Two moves have closed nothing; the one close is the first descriptor, displaced by the
    // assignment. The second goes when third leaves the scope.
    EXPECT_EQ(host.calls(HostCall::kClose), 1);
  }
  EXPECT_EQ(host.calls(HostCall::kClose), 2);
}

TEST(Fd, CloseReportsAndTheDestructorIsQuiet) {
  FaultyHostFiles host;
  // The first failure meets the explicit close, the second the destructor of quiet.
  host.fail(HostCall::kClose, 1, EIO).fail(HostCall::kClose, 2, EIO);
  Fd reported(host, openNull(host));
  errno = 0;
  EXPECT_FALSE(reported.close());
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(reported.valid());
  EXPECT_TRUE(reported.close());  // nothing left to close
  {
    Fd quiet(host, openNull(host));
    errno = ENOSPC;  // a failure on its way out keeps its errno
  }
  EXPECT_EQ(errno, ENOSPC);
  // The repeated close of reported never reached the host, or this would be 3.
  EXPECT_EQ(host.calls(HostCall::kClose), 2);
}

TEST(Fd, ABorrowedDescriptorIsNeverClosed) {
  FaultyHostFiles host;
  {
    const int fd = openNull(host);
    {
      const Fd borrowed = Fd::borrow(fd);
      EXPECT_EQ(borrowed.get(), fd);
      EXPECT_FALSE(borrowed.owned());
    }
    // The call succeeds only on an open descriptor, so this shows that borrowed left it open.
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC);
    ::close(fd);
  }
  EXPECT_EQ(host.calls(HostCall::kClose), 0);
}

}  // namespace
}  // namespace drvlib::files
