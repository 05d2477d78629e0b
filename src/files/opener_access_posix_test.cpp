// The two accesses: what binary and output access do to an existing file,
// what a refused or weaker access gives, and the break check.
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

#include "breaks/break_check.hpp"
#include "support/opener_test_fixture.hpp"

namespace drvlib::files {
namespace {

TEST_F(FileAccessTest, BinaryAccessNeverShortensAnExistingFile) {
  put("old.dat", std::string(100, 'o'));
  FileSystem files = fileSystem(host_);
  OpenFile file = openBinary(files, "old.dat", Step::kOpenDriverFile);
  file.write(std::string(70, 'n'), Step::kWriteDriverBody);
  EXPECT_EQ(file.position(), 71);
  file.close(Step::kCloseDriverFile);
  EXPECT_EQ(get("old.dat"), std::string(70, 'n') + std::string(30, 'o'));
}

TEST_F(FileAccessTest, OutputAccessEmptiesTheFileEvenWithoutAWrite) {
  put("REP.lst", "old listing");
  FileSystem files = fileSystem(host_);
  OpenFile file = openOutput(files, "rep.lst", Step::kOpenListing);
  file.close(Step::kCloseListing);
  EXPECT_EQ(get("REP.lst"), "");
  EXPECT_FALSE(fs::exists(dir() / "REP.LST"));  // the existing file was used
}

TEST_F(FileAccessTest, ReadsPastTheEndAreZeroAndPositionsBelowOneAreRefused) {
  put("short", "ABCDEF");
  FileSystem files = fileSystem(host_);
  OpenFile file = openBinary(files, "short", Step::kOpenLibrary);
  std::array<std::uint8_t, 8> record{};
  record.fill(0xEE);
  file.readRecord(4, record, Step::kReadEntry);
  EXPECT_EQ(record,
            (std::array<std::uint8_t, 8>{'D', 'E', 'F', 0, 0, 0, 0, 0}));
  EXPECT_EQ(file.position(), 12);
  file.readRecord(100, record, Step::kReadEntry);
  EXPECT_EQ(record, (std::array<std::uint8_t, 8>{}));

  std::vector<std::uint8_t> body;
  file.setPosition(3, Step::kPositionDriverBody);
  EXPECT_EQ(file.readCounted(100, body, Step::kReadDriverBody), 4U);
  EXPECT_EQ(file.position(), 7);
  file.setPosition(500, Step::kPositionDriverBody);
  EXPECT_EQ(file.readCounted(10, body, Step::kReadDriverBody), 0U);
  EXPECT_EQ(file.readCounted(0, body, Step::kReadDriverBody), 0U);

  EXPECT_EQ(failureOf([&] { file.setPosition(0, Step::kPositionDriverBody); }),
            FailureCode::kBadRecordNumber);
  EXPECT_EQ(failureOf([&] { file.readRecord(0, record, Step::kReadEntry); }),
            FailureCode::kBadRecordNumber);
  EXPECT_EQ(
      failureOf([&] { file.readCounted(-1, body, Step::kReadDriverBody); }),
      FailureCode::kIllegalFunctionCall);
}

TEST_F(FileAccessTest, BinaryAccessAsksForLessWhenRefused) {
  put("lib.lbr", "data");
  struct Case {
    int refusedOpens;  // how many opens fail, from the first
    int error;
    std::vector<int> modes;
    std::optional<FailureCode> failure;
  };
  const Case cases[] = {
      {1, EACCES, {O_RDWR, O_WRONLY}, std::nullopt},
      {2, EPERM, {O_RDWR, O_WRONLY, O_RDONLY}, std::nullopt},
      {kEveryCall,
       EACCES,
       {O_RDWR, O_WRONLY, O_RDONLY},
       FailureCode::kPathFileAccessError},
      {kEveryCall,
       EROFS,
       {O_RDWR, O_WRONLY, O_RDONLY},
       FailureCode::kPermissionDenied},
      {kEveryCall, EMFILE, {O_RDWR}, FailureCode::kPathFileAccessError},
      {kEveryCall, EIO, {O_RDWR}, FailureCode::kDeviceIoError},
  };
  for (const Case& c : cases) {
    FaultyHostFiles host;
    host.fail(HostCall::kOpenFile, 1, c.error, c.refusedOpens);
    FileSystem files = fileSystem(host);
    if (c.failure) {
      EXPECT_EQ(
          failureOf([&] { openBinary(files, "lib.lbr", Step::kOpenLibrary); }),
          *c.failure);
    } else {
      OpenFile file = openBinary(files, "lib.lbr", Step::kOpenLibrary);
      EXPECT_TRUE(file.isOpen());
    }
    EXPECT_EQ(host.openModes(), c.modes) << c.error;
  }
}

// An existing file opened with less access than asked for: what it lacks
// later is reported as the first refusal (a write-protected, locked or busy
// file is "Permission denied"), at the step that needed it, and its close at
// the end of the run reports nothing more. Three opens are made: read and
// write, write only, read only.
TEST_F(FileAccessTest, AWeakerAccessFailsLaterAsTheFirstRefusal) {
  struct Case {
    int error;  // of the first two opens
    FailureCode failure;
  };
  const Case cases[] = {
      {EROFS, FailureCode::kPermissionDenied},
      {EAGAIN, FailureCode::kPermissionDenied},
      {ETXTBSY, FailureCode::kPermissionDenied},
      {EACCES, FailureCode::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    put("old.dvr", "0123456789");
    FaultyHostFiles host;
    host.fail(HostCall::kOpenFile, 1, c.error, 2);
    host.fail(HostCall::kOpenFile, 4, c.error, 2);
    FileSystem files = fileSystem(host);
    OpenFile written = openBinary(files, "old.dvr", Step::kOpenDriverFile);
    written.holdOnlyWhatIsWritten();
    EXPECT_EQ(failureOf([&] { written.write("ab", Step::kWriteDriverHeader); }),
              c.failure);
    written.closeAtRunEnd(Step::kCloseUnfinishedFile);
    // Nothing written, nothing to write through it: the cut at its own
    // close is the step that fails.
    OpenFile empty = openBinary(files, "old.dvr", Step::kOpenCodeTail);
    empty.holdOnlyWhatIsWritten();
    EXPECT_EQ(failureOf([&] { empty.close(Step::kCloseCodeTail); }), c.failure);
    EXPECT_FALSE(empty.isOpen());
    EXPECT_EQ(get("old.dvr"), "0123456789");
  }
}

// The cut at the close happens at the end of what was written, and only
// when the file was longer; a refused cut is the close step's failure.
TEST_F(FileAccessTest, TheCloseCutsAtTheEndOfWhatWasWritten) {
  put("long.dvr", "0123456789");
  put("short.dvr", "01");
  FaultyHostFiles host;
  FileSystem files = fileSystem(host);
  for (const char* name : {"long.dvr", "short.dvr"}) {
    OpenFile file = openBinary(files, name, Step::kOpenDriverFile);
    file.holdOnlyWhatIsWritten();
    file.write("abcd", Step::kWriteDriverHeader);
    file.close(Step::kCloseDriverFile);
    EXPECT_EQ(get(name), "abcd");
  }
  EXPECT_EQ(host.calls(HostCall::kTruncate), 1);

  put("long.dvr", "0123456789");
  host.fail(HostCall::kTruncate, 2, EIO);
  OpenFile file = openBinary(files, "long.dvr", Step::kOpenDriverFile);
  file.holdOnlyWhatIsWritten();
  file.write("abcd", Step::kWriteDriverHeader);
  const auto failure =
      testkit::failureOf([&] { file.close(Step::kCloseDriverFile); });
  ASSERT_TRUE(failure) << "no failure raised";
  EXPECT_EQ(failure->failureCode, FailureCode::kDeviceIoError);
  EXPECT_EQ(failure->step, Step::kCloseDriverFile);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(get("long.dvr"), "abcd456789");
}

TEST_F(FileAccessTest, AReadOnlyFileIsReadButNotWritten) {
  put("ro.lbr", "data");
  fs::permissions(dir() / "ro.lbr", fs::perms::owner_read);
  // Permission bits refuse nothing to root: run the check as an ordinary
  // user in a child when the tests run as root.
  const testkit::ChildOutcome child = testkit::runInChild([&](int) {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (::chown(dir().c_str(), kNobody, kNobody) != 0 ||
          ::chown((dir() / "ro.lbr").c_str(), kNobody, kNobody) != 0 ||
          ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        return 10;
      }
    }
    FileSystem files = fileSystem(host_);
    try {
      OpenFile library = openBinary(files, "ro.lbr", Step::kOpenLibrary);
      std::vector<std::uint8_t> bytes;
      if (library.readCounted(4, bytes, Step::kReadHeader) != 4) return 11;
    } catch (const RunFailure&) {
      return 12;
    }
    try {
      openOutput(files, "ro.lbr", Step::kOpenListing);
      return 13;
    } catch (const RunFailure& failure) {
      return failure.failureCode == FailureCode::kPathFileAccessError ? 0 : 14;
    }
  });
  EXPECT_EQ(child.status, 0)
      << "10 no ordinary user, 11/12 not read, 13 opened for output, 14 "
         "another failure";
  EXPECT_EQ(get("ro.lbr"), "data");
}

// Every file operation makes the break check before it acts; the closing at
// the end of the run does not, so a break still closes every file.
TEST_F(FileAccessTest, FileOperationsCheckForABreakBeforeTheyAct) {
  FaultyHostFiles host;
  FileSystem files = fileSystem(host);
  breakPending.store(true);
  EXPECT_THROW(openOutput(files, "rep.lst", Step::kOpenListing), BreakRun);
  EXPECT_FALSE(fs::exists(dir() / "REP.LST"));

  OpenFile listing = openOutput(files, "rep.lst", Step::kOpenListing);
  OpenFile binary = openBinary(files, "x.dvr", Step::kOpenDriverFile);
  std::vector<std::uint8_t> buffer;
  std::array<std::uint8_t, 4> record{};
  const std::function<void()> operations[] = {
      [&] { listing.write("line", Step::kWriteEntryLine); },
      [&] { binary.write("bytes", Step::kWriteDriverBody); },
      [&] { binary.readRecord(1, record, Step::kReadEntry); },
      [&] { binary.readCounted(4, buffer, Step::kReadDriverBody); },
      [&] { binary.setPosition(3, Step::kPositionDriverBody); },
      [&] { binary.close(Step::kCloseDriverFile); },
  };
  const int writes = host.calls(HostCall::kWrite);
  const int reads = host.calls(HostCall::kRead);
  for (const auto& operation : operations) {
    breakPending.store(true);
    EXPECT_THROW(operation(), BreakRun);
  }
  EXPECT_EQ(host.calls(HostCall::kWrite), writes);
  EXPECT_EQ(host.calls(HostCall::kRead), reads);
  EXPECT_EQ(binary.position(), 1);
  EXPECT_TRUE(binary.isOpen());

  breakPending.store(true);
  listing.closeAtRunEnd(Step::kCloseListing);
  binary.closeAtRunEnd(Step::kCloseDriverFile);
  EXPECT_FALSE(listing.isOpen());
  EXPECT_FALSE(binary.isOpen());
  EXPECT_TRUE(breakPending.exchange(false));
}

}  // namespace
}  // namespace drvlib::files
