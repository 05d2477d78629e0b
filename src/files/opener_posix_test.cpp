#include "files/opener.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "failure/break_check.hpp"
#include "support/child_process.hpp"
#include "support/failure_of.hpp"
#include "support/faulty_host_files.hpp"
#include "support/shell_child.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

namespace fs = std::filesystem;

using testkit::FaultyHostFiles;
using testkit::HostCall;
using testkit::kEveryCall;

// Waits until a file touched at `probe` gets a modification time later
// than the clock reads now: from then on a change made to a directory gets
// a time that no earlier change had.
bool fileClockPassesNow(const fs::path& probe) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool passed = testkit::waitFor([&] {
    struct stat info {};
    if (::futimens(fd, nullptr) != 0 || ::fstat(fd, &info) != 0) return false;
    return info.st_mtim.tv_sec > now.tv_sec ||
           (info.st_mtim.tv_sec == now.tv_sec &&
            info.st_mtim.tv_nsec > now.tv_nsec);
  });
  ::close(fd);
  return passed;
}

// Drive C: in the test's directory; CON and SCRN: write to a pipe.
class FileAccessTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(::fcntl(screen_.readEnd(), F_SETFL, O_NONBLOCK), 0);
  }

  FileSystem fileSystem(HostFiles& host, unsigned width = 80) {
    return FileSystem(host, rootFd(),
                      DeviceSinks{screen_.writeEnd(), screen_.writeEnd(),
                                  [width] { return width; }});
  }
  std::string screen() {
    std::string out;
    char block[4096];
    ssize_t n;
    while ((n = ::read(screen_.readEnd(), block, sizeof block)) > 0) {
      out.append(block, static_cast<std::size_t>(n));
    }
    return out;
  }
  static FailureCode failureOf(const std::function<void()>& action) {
    if (const auto failure = testkit::failureOf(action)) {
      return failure->failureCode;
    }
    ADD_FAILURE() << "no failure raised";
    return FailureCode::kIllegalFunctionCall;
  }

  testkit::Pipe screen_;
  PosixHostFiles host_;
};

TEST_F(FileAccessTest, NamesAreFoundCaseInsensitivelyBelowTheStartDirectory) {
  put("r200/epson.dvr", "lower");
  put("Lib/A.lbr", "mixed");
  put("both/ABC", "exact");
  put("both/abc", "other");
  put("two/aBc", "second");
  put("two/Abc", "first");  // "Abc" sorts before "aBc" by byte
  FileSystem files = fileSystem(host_);
  const std::pair<std::string, std::string> cases[] = {
      {"R200\\EPSON.DVR", "lower"}, {"c:\\lib\\a.lbr", "mixed"},
      {"\\LIB/A.LBR", "mixed"},     {"both\\abc", "exact"},
      {"two\\ABC", "first"},        {"r200\\.\\x\\..\\epson.dvr", "lower"},
  };
  for (const auto& [name, content] : cases) {
    OpenFile file = openBinary(files, name, Step::kOpenLibrary);
    std::vector<std::uint8_t> buffer;
    const std::size_t got = file.readCounted(64, buffer, Step::kReadHeader);
    EXPECT_EQ(
        std::string(buffer.begin(), buffer.begin() + static_cast<long>(got)),
        content)
        << name;
    file.close(Step::kCloseLibrary);
  }
}

TEST_F(FileAccessTest,
       AMissingFileIsCreatedAsPreparedWithTrailingBlanksDropped) {
  fs::create_directory(dir() / "r2xx");
  FileSystem files = fileSystem(host_);
  OpenFile a = openBinary(files, "r2xx\\name    .dvr", Step::kOpenDriverFile);
  OpenFile b = openBinary(files, "r2xx\\my file.cod", Step::kOpenDriverFile);
  OpenFile c = openOutput(files, "rep.lst", Step::kOpenListing);
  EXPECT_TRUE(fs::exists(dir() / "r2xx/NAME.DVR"));
  EXPECT_TRUE(fs::exists(dir() / "r2xx/MY FILE.COD"));
  EXPECT_TRUE(fs::exists(dir() / "REP.LST"));
}

TEST_F(FileAccessTest, TheKeptListingOfADirectorySeesLaterChanges) {
  fs::create_directory(dir() / "r200");
  FileSystem files = fileSystem(host_);
  // The first new file reads the listing of R200 and keeps it.
  OpenFile first = openBinary(files, "r200\\one.dvr", Step::kOpenDriverFile);
  // Another program adds a file in lower case once the file system's clock
  // (which moves in ticks of a few milliseconds) has passed every time this
  // run's creation could have given R200.
  ASSERT_TRUE(fileClockPassesNow(dir() / "tick"));
  put("r200/two.dvr", "theirs");
  OpenFile second = openBinary(files, "r200\\TWO.DVR", Step::kOpenDriverFile);
  second.write("ours", Step::kWriteDriverBody);
  second.close(Step::kCloseDriverFile);
  EXPECT_EQ(get("r200/two.dvr"), "oursrs");
  EXPECT_FALSE(fs::exists(dir() / "r200/TWO.DVR"));
  // A file this run created is found under its own name.
  OpenFile again = openOutput(files, "R200\\one.DVR", Step::kOpenListing);
  EXPECT_EQ((std::vector<fs::path>(fs::directory_iterator(dir() / "r200"), {}))
                .size(),
            2U);
}

// The kept listing of a directory held open answers lookups within a clock
// tick; a file it names that another program took away meanwhile is looked
// up again and created under the name asked for.
TEST_F(FileAccessTest, AFileTakenAwaySinceTheListingWasReadIsCreatedAnew) {
  fs::create_directory(dir() / "r200");
  put("r200/gone.dvr", "old");
  FileSystem files = fileSystem(host_);
  const Fd target = walkDirectories(files, 'C', {"R200"}, Access::kBinary,
                                    Step::kOpenDriverFile);
  files.index().keep(target.get());
  const HostLocation found = findHostEntry(
      files, target.get(), "GONE.DVR", Access::kBinary, Step::kOpenDriverFile);
  EXPECT_EQ(found.name, "gone.dvr");
  fs::remove(dir() / "r200/gone.dvr");
  OpenFile file =
      openHostFile(files, found, Access::kBinary, Step::kOpenDriverFile);
  file.write("new", Step::kWriteDriverBody);
  file.close(Step::kCloseDriverFile);
  files.index().release(target.get());
  EXPECT_EQ(get("r200/GONE.DVR"), "new");
  EXPECT_FALSE(fs::exists(dir() / "r200/gone.dvr"));
}

TEST_F(FileAccessTest, OpeningFailuresOfTheNameAndItsDirectories) {
  put("afile", "x");
  fs::create_directory(dir() / "adir");
  FileSystem files = fileSystem(host_);
  struct Case {
    std::string name;
    FailureCode binary;
    FailureCode output;
  };
  const Case cases[] = {
      {"nodir\\x.lbr", FailureCode::kPathNotFound, FailureCode::kPathNotFound},
      {"afile\\x", FailureCode::kPathNotFound, FailureCode::kPathNotFound},
      {"adir", FailureCode::kPathFileAccessError,
       FailureCode::kPathFileAccessError},
      {"..\\x", FailureCode::kBadFileName, FailureCode::kBadFileName},
      {"a.b.c", FailureCode::kBadFileName, FailureCode::kBadFileName},
      {"d:\\x", FailureCode::kDeviceUnavailable,
       FailureCode::kDeviceUnavailable},
      {"con", FailureCode::kBadFileMode, FailureCode{}},
      {"aux.lst", FailureCode::kDeviceUnavailable,
       FailureCode::kDeviceUnavailable},
      {"scrn:", FailureCode::kBadFileMode, FailureCode{}},
      {"kybd:", FailureCode::kBadFileMode, FailureCode::kBadFileMode},
      {"pipe:", FailureCode::kDeviceUnavailable,
       FailureCode::kDeviceUnavailable},
      {"lpt1:", FailureCode::kBadFileMode, FailureCode::kDeviceUnavailable},
      {"LPT1:.lst", FailureCode::kBadFileMode, FailureCode::kBadFileName},
      {"com1:9600", FailureCode::kBadFileMode, FailureCode::kDeviceUnavailable},
      {"con:.lst", FailureCode::kBadFileName, FailureCode::kBadFileName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { openBinary(files, c.name, Step::kOpenLibrary); }),
              c.binary)
        << c.name;
    if (c.output != FailureCode{}) {
      EXPECT_EQ(
          failureOf([&] { openOutput(files, c.name, Step::kOpenListing); }),
          c.output)
          << c.name;
    }
  }
  EXPECT_FALSE(fs::exists(dir() / "nodir"));
}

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

TEST_F(FileAccessTest, TheConsoleGetsEveryByteAtOnceBut0x1A) {
  FileSystem files = fileSystem(host_, 10);
  OpenFile con = openOutput(files, "CON.dta", Step::kOpenCommaListing);
  EXPECT_TRUE(con.isDevice());
  con.write(std::string_view("a\x1A"
                             "b\r\n",
                             5),
            Step::kWriteCommaLine);
  EXPECT_EQ(screen(), "ab\r\n");
  OpenFile scrn = openOutput(files, "scrn:.lst", Step::kOpenListing);
  scrn.write("0123456789abcde\r\nxy\r\n", Step::kWriteEntryLine);
  EXPECT_EQ(screen(), "0123456789\r\nabcde\r\nxy\r\n");
  OpenFile nul = openOutput(files, "nul.lst", Step::kOpenListing);
  nul.write("gone", Step::kWriteEntryLine);
  fs::create_directory(dir() / "r2xx");
  OpenFile nulBinary =
      openBinary(files, "r2xx\\NUL     .dvr", Step::kOpenDriverFile);
  std::array<std::uint8_t, 4> record{1, 2, 3, 4};
  nulBinary.readRecord(1, record, Step::kReadEntry);
  EXPECT_EQ(record, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(screen(), "");
  EXPECT_TRUE(fs::is_empty(dir() / "r2xx"));
  // A device name still needs its directory, as "dir\NUL" tells whether
  // dir exists.
  EXPECT_EQ(failureOf([&] {
              openOutput(files, "nodir\\con.lst", Step::kOpenListing);
            }),
            FailureCode::kPathNotFound);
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

// A replacement is invisible until its close puts it in place; closed at
// the end of a run, or refused its rename, it leaves the old file as it
// was and no temporary file. With keepExisting a file that appeared in the
// meantime, in any case, stays.
TEST_F(FileAccessTest, AReplacementAppearsOnlyWholeAndOnlyAtItsClose) {
  put("OLD.DVR", "0123456789");
  FaultyHostFiles host;
  FileSystem files = fileSystem(host);
  auto open = [&](const char* name, bool keepExisting) {
    const HostLocation location = findHostEntry(
        files, rootFd(), name, Access::kBinary, Step::kOpenDriverFile);
    OpenFile file =
        openReplacement(files, location, keepExisting, Step::kOpenDriverFile);
    file.write("abcd", Step::kWriteDriverHeader);
    return file;
  };
  OpenFile file = open("OLD.DVR", false);
  EXPECT_EQ(get("OLD.DVR"), "0123456789");
  file.close(Step::kCloseDriverFile);
  EXPECT_EQ(get("OLD.DVR"), "abcd");
  ASSERT_NE(file.replacement(), nullptr);
  EXPECT_EQ(file.replacement()->placedName(), "OLD.DVR");

  file = open("OLD.DVR", false);
  file.closeAtRunEnd(Step::kCloseUnfinishedFile);
  EXPECT_EQ(get("OLD.DVR"), "abcd");

  host.fail(HostCall::kRename, 2, EROFS);
  file = open("OLD.DVR", false);
  const auto failure =
      testkit::failureOf([&] { file.close(Step::kCloseDriverFile); });
  ASSERT_TRUE(failure) << "no failure raised";
  EXPECT_EQ(failure->failureCode, FailureCode::kPermissionDenied);
  EXPECT_EQ(failure->step, Step::kCloseDriverFile);
  EXPECT_EQ(failure->hostError, EROFS);
  EXPECT_EQ(get("OLD.DVR"), "abcd");

  file = open("NEW.DVR", true);
  put("new.dvr", "theirs");
  file.close(Step::kCloseDriverFile);
  EXPECT_TRUE(file.replacement()->kept());
  EXPECT_EQ(get("new.dvr"), "theirs");
  EXPECT_EQ(tree(), (std::vector<std::string>{"OLD.DVR", "new.dvr"}));
}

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
  for (const bool listing : {false, true}) {
    FaultyHostFiles host;
    FileSystem files = fileSystem(host);
    OpenFile file = listing ? openOutput(files, "rep.lst", Step::kOpenListing)
                            : openBinary(files, "x.dvr", Step::kOpenDriverFile);
    host.shortWrites(1, 100);
    EXPECT_EQ(failureOf([&] {
                file.write(std::string(600, 'z'), Step::kWriteEntryLine);
              }),
              FailureCode::kDiskFull);
    EXPECT_FALSE(file.isOpen());
    const int closes = host.calls(HostCall::kClose);
    file.close(Step::kCloseListing);  // not touched again
    EXPECT_EQ(host.calls(HostCall::kClose), closes);
    EXPECT_EQ(get(listing ? "REP.LST" : "X.DVR"), std::string(100, 'z'));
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
