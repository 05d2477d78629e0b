// Writing through open files: listings in blocks, standard output, host
// errors of opening and writing, a full disk, and replacements.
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

TEST_F(FileAccessTest, ListingsOnDiskGoOutIn512ByteBlocks) {
  FaultyHostFiles host;
  FileSystem files = fileSystem(host);
  OpenFile file = openOutput(files, "rep.lst", Step::kOpenListing);
  const std::string line(100, 'x');
  for (int i = 0; i < 11; ++i) file.write(line, Step::kWriteEntryLine);
  EXPECT_EQ(host.calls(HostCall::kWrite), 2);
  EXPECT_EQ(get("REP.LST").size(), 1024U);
  file.close(Step::kCloseListing);
  EXPECT_EQ(host.calls(HostCall::kWrite), 3);
  EXPECT_EQ(get("REP.LST"), std::string(1100, 'x'));
}

TEST_F(FileAccessTest, LinesFormattedInPlaceGoOutAsWrittenLinesDo) {
  // The same lines through write and formatted in place, mixed: the same
  // 512-byte blocks, and on a full disk the same bytes kept and the same
  // line reported.
  struct Outcome {
    std::string bytes;
    int failedLine = 0;
    int writes = 0;
  };
  auto run = [&](bool inPlace, int failingWrite) {
    FaultyHostFiles host;
    if (failingWrite != 0) host.fail(HostCall::kWrite, failingWrite, ENOSPC);
    FileSystem files = fileSystem(host);
    OpenFile file = openOutput(files, "rep.lst", Step::kOpenListing);
    Outcome outcome;
    try {
      for (int i = 1; i <= 11; ++i) {
        const std::string line(static_cast<std::size_t>(90 + i),
                               static_cast<char>('a' + i));
        char* at =
            inPlace && i % 3 != 0 ? file.lineSpace(line.size()) : nullptr;
        outcome.failedLine = i;
        if (at != nullptr) {
          std::copy(line.begin(), line.end(), at);
          file.takeLine(at + line.size(), Step::kWriteEntryLine);
        } else {
          file.write(line, Step::kWriteEntryLine);
        }
      }
      outcome.failedLine = 0;
      file.close(Step::kCloseListing);
    } catch (const RunFailure&) {
    }
    outcome.writes = host.calls(HostCall::kWrite);
    outcome.bytes = get("REP.LST");
    return outcome;
  };
  for (const int failingWrite : {0, 1, 2, 3}) {
    SCOPED_TRACE(failingWrite);
    const Outcome written = run(false, failingWrite);
    const Outcome inPlace = run(true, failingWrite);
    EXPECT_EQ(inPlace.bytes, written.bytes);
    EXPECT_EQ(inPlace.failedLine, written.failedLine);
    EXPECT_EQ(inPlace.writes, written.writes);
  }
  EXPECT_EQ(run(true, 0).writes, 3);
  EXPECT_EQ(run(true, 2).bytes.size(), 512U);
}

TEST_F(FileAccessTest, StandardOutputGoesOutInLargeBlocksWithItsLineEnds) {
  // A CR LF inside one write loses its CR; a CR alone, or one whose LF
  // comes in the next write, stays. The stream is written out in blocks of
  // 64 KiB, not 512 bytes.
  testkit::Pipe out;
  ASSERT_EQ(::fcntl(out.readEnd(), F_SETFL, O_NONBLOCK), 0);
  // Room for every byte, so that no write waits for the reader.
  ASSERT_GE(::fcntl(out.writeEnd(), F_SETPIPE_SZ, 256 * 1024), 256 * 1024);
  FaultyHostFiles host;
  FileSystem files = fileSystem(host);
  OpenFile stream = openTextStream(files, out.writeEnd());
  stream.write(std::string_view("a\rb\r\nc\r"), Step::kWriteEntryLine);
  stream.write(std::string_view("\nd\r\n"), Step::kWriteEntryLine);
  const std::string line = std::string(98, 'x') + "\r\n";
  for (int i = 0; i < 1000; ++i) stream.write(line, Step::kWriteEntryLine);
  EXPECT_EQ(host.calls(HostCall::kWrite), 1);
  stream.close(Step::kCloseListing);
  EXPECT_EQ(host.calls(HostCall::kWrite), 2);
  std::string bytes;
  char block[4096];
  ssize_t n;
  while ((n = ::read(out.readEnd(), block, sizeof block)) > 0) {
    bytes.append(block, static_cast<std::size_t>(n));
  }
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += std::string(98, 'x') + "\n";
  EXPECT_EQ(bytes, "a\rb\nc\r\nd\n" + lines);
}

TEST_F(FileAccessTest, HostErrorsOfOpeningForOutput) {
  const std::pair<int, FailureCode> cases[] = {
      {EACCES, FailureCode::kPathFileAccessError},
      {EROFS, FailureCode::kPermissionDenied},
      {ENOSPC, FailureCode::kTooManyFiles},
      {EMFILE, FailureCode::kTooManyFiles},
      {ENAMETOOLONG, FailureCode::kBadFileName},
  };
  for (const auto& [error, failure] : cases) {
    FaultyHostFiles host;
    host.fail(HostCall::kOpenFile, 1, error, kEveryCall);
    FileSystem files = fileSystem(host);
    EXPECT_EQ(
        failureOf([&] { openOutput(files, "rep.lst", Step::kOpenListing); }),
        failure)
        << error;
  }
  // The first open of a new file is the one that creates it.
  FaultyHostFiles host;
  host.fail(HostCall::kOpenFile, 1, ENOSPC);
  FileSystem files = fileSystem(host);
  EXPECT_EQ(
      failureOf([&] { openBinary(files, "new.lbr", Step::kOpenLibrary); }),
      FailureCode::kTooManyFiles);
}

TEST_F(FileAccessTest, AFullDiskClosesTheFileAtOnceKeepingWhatFitted) {
  // A short write is gone on with: the host's refusal that follows is the
  // cause (a full disk whatever it is), and a host that takes the rest
  // leaves the file whole.
  for (const bool listing : {false, true}) {
    for (const int refusal : {EFBIG, EIO, 0}) {
      SCOPED_TRACE(refusal);
      FaultyHostFiles host;
      FileSystem files = fileSystem(host);
      OpenFile file = listing
                          ? openOutput(files, "rep.lst", Step::kOpenListing)
                          : openBinary(files, "x.dvr", Step::kOpenDriverFile);
      host.shortWrites(1, 100, 1);
      if (refusal != 0) host.fail(HostCall::kWrite, 2, refusal);
      const auto failure = testkit::failureOf([&] {
        file.write(std::string(600, 'z'), Step::kWriteEntryLine);
        file.close(Step::kCloseListing);
      });
      const std::string name = listing ? "REP.LST" : "X.DVR";
      if (refusal == 0) {
        EXPECT_FALSE(failure);
        EXPECT_EQ(get(name), std::string(600, 'z'));
        continue;
      }
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->failureCode, FailureCode::kDiskFull);
      EXPECT_EQ(failure->hostError, refusal);
      EXPECT_FALSE(file.isOpen());
      const int closes = host.calls(HostCall::kClose);
      file.close(Step::kCloseListing);  // not touched again
      EXPECT_EQ(host.calls(HostCall::kClose), closes);
      EXPECT_EQ(get(name), std::string(100, 'z'));
    }
  }
  const std::pair<int, FailureCode> cases[] = {
      {EFBIG, FailureCode::kDiskFull},
      {ENOSPC, FailureCode::kDiskFull},
      {EIO, FailureCode::kDeviceIoError},
      {EBADF, FailureCode::kPathFileAccessError},
  };
  for (const auto& [error, failure] : cases) {
    FaultyHostFiles host;
    FileSystem files = fileSystem(host);
    OpenFile file = openBinary(files, "y.dvr", Step::kOpenDriverFile);
    host.fail(HostCall::kWrite, 1, error);
    EXPECT_EQ(failureOf([&] { file.write("abc", Step::kWriteDriverBody); }),
              failure);
  }
}

// A replacement is invisible until its close puts it in place; closed at
// the end of a run, or refused its rename, it leaves the old file as it
// was and no temporary file. With keepExisting a file that appeared in the
// meantime, in any case, stays.
TEST_F(FileAccessTest, AReplacementAppearsOnlyWholeAndOnlyAtItsClose) {
  put("OLD.DVR", "0123456789");
  FaultyHostFiles host;
  FileSystem files = fileSystem(host);
  auto openAside = [&](const char* name, bool keepExisting) {
    OpenFile file = open(
        files, Target(HostEntry{name}, HostDirectory{rootFd()}),
        Access::kBinary, Step::kOpenDriverFile,
        keepExisting ? Role::kReplacementKeepingExisting : Role::kReplacement);
    file.write("abcd", Step::kWriteDriverHeader);
    return file;
  };
  OpenFile file = openAside("OLD.DVR", false);
  EXPECT_EQ(get("OLD.DVR"), "0123456789");
  file.close(Step::kCloseDriverFile);
  EXPECT_EQ(get("OLD.DVR"), "abcd");
  ASSERT_NE(file.replacement(), nullptr);
  EXPECT_EQ(file.replacement()->placedName(), "OLD.DVR");

  file = openAside("OLD.DVR", false);
  file.closeAtRunEnd(Step::kCloseUnfinishedFile);
  EXPECT_EQ(get("OLD.DVR"), "abcd");

  host.fail(HostCall::kRename, 2, EROFS);
  file = openAside("OLD.DVR", false);
  const auto failure =
      testkit::failureOf([&] { file.close(Step::kCloseDriverFile); });
  ASSERT_TRUE(failure) << "no failure raised";
  EXPECT_EQ(failure->failureCode, FailureCode::kPermissionDenied);
  EXPECT_EQ(failure->step, Step::kCloseDriverFile);
  EXPECT_EQ(failure->hostError, EROFS);
  EXPECT_EQ(get("OLD.DVR"), "abcd");

  file = openAside("NEW.DVR", true);
  put("new.dvr", "theirs");
  file.close(Step::kCloseDriverFile);
  EXPECT_TRUE(file.replacement()->kept());
  EXPECT_EQ(get("new.dvr"), "theirs");
  EXPECT_EQ(tree(), (std::vector<std::string>{"OLD.DVR", "new.dvr"}));
}

}  // namespace
}  // namespace drvlib::files
