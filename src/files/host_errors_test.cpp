/*
 * Pins the error mappings row by row, through the public functions only. The first two tests hold
 * tables of arguments and the failure expected, the third lists errors on each side of
 * isAccessRefusal, and the last compares words. Many rows repeat an errno with another access,
 * flag or device, because those arguments change the answer. A new rule in the mappings needs a
 * row for each side of its condition.
 */
#include "files/host_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace drvlib::files {
namespace {

using F = FailureCode;

// ENOSPC and kQuotaExceeded appear with `creating` both true and false, since only that flag
// separates kTooManyFiles from kPathFileAccessError. EMFILE and ENFILE appear with both kinds of
// access for the same reason, and their `creating` values vary to show that the flag has no say
// there.
TEST(HostErrors, OpeningRefusals) {
  const struct {
    int error;
    Access access;
    bool creating;
    FailureCode failure;
  } cases[] = {
      {ENOENT, Access::kBinary, false, F::kPathNotFound},
      {ENOTDIR, Access::kOutput, true, F::kPathNotFound},
      {ENAMETOOLONG, Access::kOutput, false, F::kBadFileName},
      {EROFS, Access::kBinary, false, F::kPermissionDenied},
      {EAGAIN, Access::kOutput, false, F::kPermissionDenied},
      {EBUSY, Access::kBinary, false, F::kPermissionDenied},
      {ETXTBSY, Access::kOutput, false, F::kPermissionDenied},
      {ENOSPC, Access::kBinary, true, F::kTooManyFiles},
      {kQuotaExceeded, Access::kOutput, true, F::kTooManyFiles},
      {ENOSPC, Access::kBinary, false, F::kPathFileAccessError},
      {kQuotaExceeded, Access::kOutput, false, F::kPathFileAccessError},
      {EMFILE, Access::kOutput, false, F::kTooManyFiles},
      {ENFILE, Access::kOutput, true, F::kTooManyFiles},
      {EMFILE, Access::kBinary, false, F::kPathFileAccessError},
      {ENFILE, Access::kBinary, true, F::kPathFileAccessError},
      {EIO, Access::kBinary, false, F::kDeviceIoError},
      {ENXIO, Access::kOutput, false, F::kDeviceUnavailable},
      {ENODEV, Access::kBinary, false, F::kDeviceUnavailable},
      {EACCES, Access::kOutput, false, F::kPathFileAccessError},
      {EPERM, Access::kBinary, true, F::kPathFileAccessError},
      {EISDIR, Access::kOutput, false, F::kPathFileAccessError},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a mismatch, so the message spells out the whole row; the
    // errno alone would fit several of them.
    EXPECT_EQ(openFailure(c.error, c.access, c.creating), c.failure)
        << "errno " << c.error
        << (c.access == Access::kBinary ? " binary" : " output")
        << (c.creating ? " creating" : "");
  }
}

// ENOSPC gives kDiskFull with `device` false and kDeviceIoError with it true, which shows that the
// device test goes before the others. EBADF and EPIPE off a device match no test and show the
// fallback.
TEST(HostErrors, TransferRefusals) {
  const struct {
    int error;
    bool device;
    FailureCode failure;
  } cases[] = {
      {ENOSPC, false, F::kDiskFull},
      {kQuotaExceeded, false, F::kDiskFull},
      {EFBIG, false, F::kDiskFull},
      {EROFS, false, F::kPermissionDenied},
      {EAGAIN, false, F::kPermissionDenied},
      {EBUSY, false, F::kPermissionDenied},
      {ETXTBSY, false, F::kPermissionDenied},
      {EIO, false, F::kDeviceIoError},
      {ENXIO, false, F::kDeviceIoError},
      {ENODEV, false, F::kDeviceIoError},
      {EBADF, false, F::kPathFileAccessError},
      {EPIPE, false, F::kPathFileAccessError},
      // On a device every refusal is a device fault.
      {ENOSPC, true, F::kDeviceIoError},
      {EPIPE, true, F::kDeviceIoError},
      {EBADF, true, F::kDeviceIoError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transferFailure(c.error, c.device), c.failure)
        << "errno " << c.error << (c.device ? " device" : " disk");
  }
}

TEST(HostErrors, RefusalsThatAskAgainWithLessAccess) {
  // EACCES and EPERM are named by isAccessRefusal itself; the other four come through
  // isLockRefusal.
  for (const int error : {EACCES, EPERM, EROFS, EAGAIN, EBUSY, ETXTBSY}) {
    EXPECT_TRUE(isAccessRefusal(error)) << error;
  }
  // ENOSPC and EMFILE are refusals too, but asking for less access would not free space or
  // descriptors.
  for (const int error : {ENOENT, ENOTDIR, EIO, EMFILE, ENOSPC, EISDIR}) {
    EXPECT_FALSE(isAccessRefusal(error)) << error;
  }
}

// Every error a host call can be turned into on Windows has the words the
// Linux build prints, which other C libraries word otherwise.
TEST(HostErrors, WordsAreTheSameOnEveryHost) {
  // EAGAIN and EWOULDBLOCK must read the same whether or not they are one number on the host. The
  // last two rows are in no table and check the fallback, the sign of a negative number included.
  const struct {
    int error;
    const char* words;
  } cases[] = {
      {ENOENT, "No such file or directory"},
      {ENAMETOOLONG, "File name too long"},
      {EBUSY, "Device or resource busy"},
      {EAGAIN, "Resource temporarily unavailable"},
      {EWOULDBLOCK, "Resource temporarily unavailable"},
      {EROFS, "Read-only file system"},
      {ENOSPC, "No space left on device"},
      {EMFILE, "Too many open files"},
      {ENXIO, "No such device or address"},
      {EIO, "Input/output error"},
      {EPIPE, "Broken pipe"},
      {EEXIST, "File exists"},
      {EINTR, "Interrupted system call"},
      {EACCES, "Permission denied"},
      {ELOOP, "Too many levels of symbolic links"},
      {EOPNOTSUPP, "Operation not supported"},
      {-5, "Unknown error -5"},
      {100000, "Unknown error 100000"},
  };
  for (const auto& c : cases) {
    // The left side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(hostErrorText(c.error), c.words) << c.error;
  }
}

}  // namespace
}  // namespace drvlib::files
