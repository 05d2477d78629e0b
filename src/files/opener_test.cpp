/*
 * Checks opening, reading and writing by DOS-style names against a real temporary directory. A
 * test builds a FileSystem over that directory's descriptor, opens names through openBinary or
 * openOutput, and then looks at the bytes on disk, the text that reached the console pipe, or the
 * failure code carried by RunFailure. Host errors that a disk does not give on demand come from
 * FaultyHostFiles, which stands between FileSystem and the real calls. Its fields have to be set
 * before the call they are meant to affect, and its counters show how many host calls one
 * operation took.
 */
#include "files/opener.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace drvlib::files {
namespace {

namespace fs = std::filesystem;

// Fails chosen calls with a chosen errno, and counts the real calls.
class FaultyHostFiles final : public HostFiles {
 public:
  // Has an effect only while openError is set. The default -1 equals no access mode, so nothing
  // fails, and -2 makes opens of every access mode fail.
  int failOpenFlags = -1;  // access mode (O_RDWR, ...) whose open fails
  int failCreate = 0;      // errno for an open with O_CREAT
  int openError = 0;       // errno for every open of an access mode in mask
  int writeError = 0;      // errno for writes
  // The real write is made with this count and returns it, so the caller sees a successful write
  // of fewer bytes than it asked for, as on a disk that is filling up.
  ssize_t shortWrite = -1;  // bytes a write takes, when >= 0
  int writes = 0;
  int closes = 0;
  // Access modes in the order they were tried, refused attempts included, so a test can compare
  // the whole sequence of retries.
  std::vector<int> openModes;

  int openAt(int dirFd, const char* name, int flags, mode_t mode) override {
    // Opens with O_PATH or O_DIRECTORY are neither recorded nor refused. A test can then refuse a
    // file while the walk through its directories still works.
    if ((flags & O_PATH) == 0 && (flags & O_DIRECTORY) == 0) {
      // Recorded before any failure is chosen; otherwise the refused attempts would be absent from
      // the list that the retry test compares.
      openModes.push_back(flags & O_ACCMODE);
      if ((flags & O_CREAT) && failCreate) return fail(failCreate);
      if (openError && (flags & O_ACCMODE) == failOpenFlags) {
        return fail(openError);
      }
      if (openError && failOpenFlags == -2) return fail(openError);
    }
    return real_.openAt(dirFd, name, flags, mode);
  }
  ssize_t readAt(int fd, void* d, std::size_t n, std::int64_t o) override {
    return real_.readAt(fd, d, n, o);
  }
  ssize_t writeAt(int fd, const void* d, std::size_t n,
                  std::int64_t o) override {
    // Counted before the error check, so a refused write counts as a call too.
    ++writes;
    if (writeError) return fail(writeError);
    if (shortWrite >= 0) n = static_cast<std::size_t>(shortWrite);
    return real_.writeAt(fd, d, n, o);
  }
  ssize_t write(int fd, const void* d, std::size_t n) override {
    ++writes;
    if (writeError) return fail(writeError);
    if (shortWrite >= 0) n = static_cast<std::size_t>(shortWrite);
    return real_.write(fd, d, n);
  }
  int truncate(int fd, std::int64_t l) override { return real_.truncate(fd, l); }
  int close(int fd) override {
    ++closes;
    return real_.close(fd);
  }
  int stat(int fd, struct stat* s) override { return real_.stat(fd, s); }
  int listDirectory(int fd, std::vector<std::string>& n) override {
    return real_.listDirectory(fd, n);
  }

 private:
  // Reports an error as a POSIX call does, with errno set and -1 returned, so callers cannot tell
  // it from a real host error.
  static int fail(int error) {
    errno = error;
    return -1;
  }
  PosixHostFiles real_;
};

// Gives each test a fresh directory that serves as drive C:, and a pipe that stands for the
// screen. Failed assertions in SetUp stop the test before its body runs.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/drvlib-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    rootFd_ = ::open(pattern, O_RDONLY | O_DIRECTORY);
    ASSERT_GE(rootFd_, 0);
    ASSERT_EQ(::pipe(screen_), 0);
    // The write end stays open for the whole test, so a blocking read of an empty pipe would never
    // return. With O_NONBLOCK it returns -1 instead, which ends the loop in screen().
    ASSERT_EQ(::fcntl(screen_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    ::close(rootFd_);
    ::close(screen_[0]);
    ::close(screen_[1]);
    fs::remove_all(dir_);
  }

  // Both sinks are the same pipe, so what is written to con and to scrn: arrives in one stream.
  // The width is supplied by a callable that holds its own copy; only the console test asks for
  // something other than 80.
  FileSystem fileSystem(HostFiles& host, unsigned width = 80) {
    return FileSystem(host, rootFd_,
                      DeviceSinks{screen_[1], screen_[1],
                                  [width] { return width; }});
  }
  void put(const std::string& path, const std::string& bytes) {
    fs::create_directories((dir_ / path).parent_path());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the bytes are on disk before the code under test looks.
    std::ofstream(dir_ / path, std::ios::binary) << bytes;
  }
  // Gives an empty string for a file that cannot be opened as well as for an empty one; where the
  // difference matters, a test checks existence separately.
  std::string get(const std::string& path) {
    std::ifstream in(dir_ / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Drains the pipe, so each call returns only what was written since the previous call.
  std::string screen() {
    std::string out;
    char block[4096];
    ssize_t n;
    while ((n = ::read(screen_[0], block, sizeof block)) > 0) {
      out.append(block, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Catches RunFailure only; another exception passes through and fails the test. When nothing is
  // thrown, ADD_FAILURE has already marked the test as failed, so the code returned afterwards is
  // just there to satisfy the return type.
  static FailureCode failureOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const RunFailure& failure) {
      return failure.failureCode;
    }
    ADD_FAILURE() << "no failure raised";
    return FailureCode::kIllegalFunctionCall;
  }

  fs::path dir_;
  int rootFd_ = -1;
  int screen_[2] = {-1, -1};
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
  // Covers a drive letter, both kinds of slash and a leading separator. For both\abc the
  // upper-case entry ABC wins over the literal abc; with no upper-case entry, two\ABC takes the
  // first match by byte order. The directory x does not exist, yet the ".." after it cancels it.
  const std::pair<std::string, std::string> cases[] = {
      {"R200\\EPSON.DVR", "lower"}, {"c:\\lib\\a.lbr", "mixed"},
      {"\\LIB/A.LBR", "mixed"},     {"both\\abc", "exact"},
      {"two\\ABC", "first"},        {"r200\\.\\x\\..\\epson.dvr", "lower"},
  };
  for (const auto& [name, content] : cases) {
    OpenFile file = openBinary(files, name, Step::kOpenLibrary);
    std::vector<std::uint8_t> buffer;
    // 64 is more than any of the contents, so the count returned is the file's whole length and
    // the comparison below uses just that many bytes.
    const std::size_t got = file.readCounted(64, buffer, Step::kReadHeader);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(got)),
              content)
        << name;
    file.close(Step::kCloseLibrary);
  }
}

TEST_F(FileAccessTest, AMissingFileIsCreatedAsPreparedWithTrailingBlanksDropped) {
  fs::create_directory(dir_ / "r2xx");
  FileSystem files = fileSystem(host_);
  // The blanks before the extension go and the name is put in upper case, giving NAME.DVR, while
  // the blank inside "my file" on the next line stays.
  OpenFile a = openBinary(files, "r2xx\\name    .dvr", Step::kOpenDriverFile);
  OpenFile b = openBinary(files, "r2xx\\my file.cod", Step::kOpenDriverFile);
  OpenFile c = openOutput(files, "rep.lst", Step::kOpenListing);
  EXPECT_TRUE(fs::exists(dir_ / "r2xx/NAME.DVR"));
  EXPECT_TRUE(fs::exists(dir_ / "r2xx/MY FILE.COD"));
  EXPECT_TRUE(fs::exists(dir_ / "REP.LST"));
}

TEST_F(FileAccessTest, TheKeptListingOfADirectorySeesLaterChanges) {
  fs::create_directory(dir_ / "r200");
  FileSystem files = fileSystem(host_);
  // The first new file reads the listing of R200 and keeps it.
  OpenFile first = openBinary(files, "r200\\one.dvr", Step::kOpenDriverFile);
  // Another program adds a file in lower case, a moment later: directory
  // times move in clock ticks of a few milliseconds.
  ::usleep(50'000);
  put("r200/two.dvr", "theirs");
  // If the listing kept from the first open were still believed, two.dvr would go unnoticed and a
  // second file TWO.DVR would be created beside it.
  OpenFile second = openBinary(files, "r200\\TWO.DVR", Step::kOpenDriverFile);
  second.write("ours", Step::kWriteDriverBody);
  second.close(Step::kCloseDriverFile);
  // Binary access does not truncate: the four bytes of "ours" replace "thei" and the last two
  // bytes of "theirs" remain.
  EXPECT_EQ(get("r200/two.dvr"), "oursrs");
  EXPECT_FALSE(fs::exists(dir_ / "r200/TWO.DVR"));
  // A file this run created is found under its own name.
  OpenFile again = openOutput(files, "R200\\one.DVR", Step::kOpenListing);
  // Two entries, ONE.DVR and two.dvr; a name created again under another spelling would make
  // three.
  EXPECT_EQ((std::vector<fs::path>(fs::directory_iterator(dir_ / "r200"), {})).size(),
            2U);
}

TEST_F(FileAccessTest, OpeningFailuresOfTheNameAndItsDirectories) {
  put("afile", "x");
  fs::create_directory(dir_ / "adir");
  FileSystem files = fileSystem(host_);
  struct Case {
    std::string name;
    FailureCode binary;
    FailureCode output;
  };
  // An output code of FailureCode{} marks names that openOutput is not expected to refuse, such as
  // con and scrn:, and the loop skips that check for them. The suffix matters as well: lpt1: and
  // LPT1:.lst fail alike in binary access but differently for output.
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
  // A failed open must not leave the directory it lacked behind.
  EXPECT_FALSE(fs::exists(dir_ / "nodir"));
}

TEST_F(FileAccessTest, BinaryAccessNeverShortensAnExistingFile) {
  put("old.dat", std::string(100, 'o'));
  FileSystem files = fileSystem(host_);
  OpenFile file = openBinary(files, "old.dat", Step::kOpenDriverFile);
  file.write(std::string(70, 'n'), Step::kWriteDriverBody);
  // Positions count from 1, so after 70 bytes the next one is 71.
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
  EXPECT_FALSE(fs::exists(dir_ / "REP.LST"));  // the existing file was used
}

TEST_F(FileAccessTest, ReadsPastTheEndAreZeroAndPositionsBelowOneAreRefused) {
  put("short", "ABCDEF");
  FileSystem files = fileSystem(host_);
  OpenFile file = openBinary(files, "short", Step::kOpenLibrary);
  std::array<std::uint8_t, 8> record{};
  // Filled with a value that is neither zero nor file data, so the zeros expected past the end
  // must have been put there by the read.
  record.fill(0xEE);
  file.readRecord(4, record, Step::kReadEntry);
  EXPECT_EQ(record, (std::array<std::uint8_t, 8>{'D', 'E', 'F', 0, 0, 0, 0, 0}));
  // The position moves by the full record, 4 + 8 = 12, although the file gave only three bytes.
  EXPECT_EQ(file.position(), 12);
  file.readRecord(100, record, Step::kReadEntry);
  EXPECT_EQ(record, (std::array<std::uint8_t, 8>{}));

  std::vector<std::uint8_t> body;
  file.setPosition(3, Step::kPositionDriverBody);
  EXPECT_EQ(file.readCounted(100, body, Step::kReadDriverBody), 4U);
  // Unlike readRecord, a counted read advances by what it got: bytes 3 to 6 are four bytes, so the
  // position becomes 7 and not 103.
  EXPECT_EQ(file.position(), 7);
  file.setPosition(500, Step::kPositionDriverBody);
  EXPECT_EQ(file.readCounted(10, body, Step::kReadDriverBody), 0U);
  EXPECT_EQ(file.readCounted(0, body, Step::kReadDriverBody), 0U);

  EXPECT_EQ(failureOf([&] { file.setPosition(0, Step::kPositionDriverBody); }),
            FailureCode::kBadRecordNumber);
  EXPECT_EQ(failureOf([&] { file.readRecord(0, record, Step::kReadEntry); }),
            FailureCode::kBadRecordNumber);
  EXPECT_EQ(failureOf([&] { file.readCounted(-1, body, Step::kReadDriverBody); }),
            FailureCode::kIllegalFunctionCall);
}

TEST_F(FileAccessTest, ListingsOnDiskGoOutIn512ByteBlocks) {
  FaultyHostFiles host;
  FileSystem files = fileSystem(host);
  OpenFile file = openOutput(files, "rep.lst", Step::kOpenListing);
  const std::string line(100, 'x');
  for (int i = 0; i < 11; ++i) file.write(line, Step::kWriteEntryLine);
  // Eleven lines make 1100 bytes, which is two blocks of 512 and 76 bytes left over. Those 76 stay
  // in memory until close sends them as the third write.
  EXPECT_EQ(host.writes, 2);
  EXPECT_EQ(get("REP.LST").size(), 1024U);
  file.close(Step::kCloseListing);
  EXPECT_EQ(host.writes, 3);
  EXPECT_EQ(get("REP.LST"), std::string(1100, 'x'));
}

TEST_F(FileAccessTest, TheConsoleGetsEveryByteAtOnceBut0x1A) {
  FileSystem files = fileSystem(host_, 10);
  OpenFile con = openOutput(files, "CON.dta", Step::kOpenCommaListing);
  EXPECT_TRUE(con.isDevice());
  // The literal is split because "\x1Ab" would be read as one longer hex escape. The length is
  // given explicitly as 5, and the 0x1A is the one byte that does not arrive.
  con.write(std::string_view("a\x1A" "b\r\n", 5), Step::kWriteCommaLine);
  EXPECT_EQ(screen(), "ab\r\n");
  OpenFile scrn = openOutput(files, "scrn:.lst", Step::kOpenListing);
  scrn.write("0123456789abcde\r\nxy\r\n", Step::kWriteEntryLine);
  // At width 10 a line end is inserted after the tenth character; the short line "xy" passes
  // unchanged.
  EXPECT_EQ(screen(), "0123456789\r\nabcde\r\nxy\r\n");
  OpenFile nul = openOutput(files, "nul.lst", Step::kOpenListing);
  nul.write("gone", Step::kWriteEntryLine);
  fs::create_directory(dir_ / "r2xx");
  OpenFile nulBinary = openBinary(files, "r2xx\\NUL     .dvr", Step::kOpenDriverFile);
  std::array<std::uint8_t, 4> record{1, 2, 3, 4};
  // Reading from nul overwrites the record with zeros instead of leaving 1, 2, 3, 4 in place.
  nulBinary.readRecord(1, record, Step::kReadEntry);
  EXPECT_EQ(record, (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(screen(), "");
  EXPECT_TRUE(fs::is_empty(dir_ / "r2xx"));
  // A device name still needs its directory, as "dir\NUL" tells whether
  // dir exists.
  EXPECT_EQ(failureOf([&] { openOutput(files, "nodir\\con.lst", Step::kOpenListing); }),
            FailureCode::kPathNotFound);
}

TEST_F(FileAccessTest, BinaryAccessAsksForLessWhenRefused) {
  put("lib.lbr", "data");
  struct Case {
    int refused;  // access mode refused, or -2 for every mode
    int error;
    std::vector<int> modes;
    std::optional<FailureCode> failure;
  };
  // EACCES and EROFS make the opener step down from read-write to write-only to read-only. Other
  // errors, here EMFILE and EIO, end it after the first attempt, since asking for less would not
  // help. When all modes are refused, the error decides the failure code.
  const Case cases[] = {
      {O_RDWR, EACCES, {O_RDWR, O_WRONLY}, std::nullopt},
      {-2, EACCES, {O_RDWR, O_WRONLY, O_RDONLY},
       FailureCode::kPathFileAccessError},
      {-2, EROFS, {O_RDWR, O_WRONLY, O_RDONLY}, FailureCode::kPermissionDenied},
      {-2, EMFILE, {O_RDWR}, FailureCode::kPathFileAccessError},
      {-2, EIO, {O_RDWR}, FailureCode::kDeviceIoError},
  };
  for (const Case& c : cases) {
    FaultyHostFiles host;
    host.failOpenFlags = c.refused;
    host.openError = c.error;
    FileSystem files = fileSystem(host);
    if (c.failure) {
      EXPECT_EQ(failureOf([&] { openBinary(files, "lib.lbr", Step::kOpenLibrary); }),
                *c.failure);
    } else {
      OpenFile file = openBinary(files, "lib.lbr", Step::kOpenLibrary);
      EXPECT_TRUE(file.isOpen());
    }
    EXPECT_EQ(host.openModes, c.modes) << c.error;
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
    host.failOpenFlags = -2;
    host.openError = error;
    FileSystem files = fileSystem(host);
    EXPECT_EQ(failureOf([&] { openOutput(files, "rep.lst", Step::kOpenListing); }),
              failure)
        << error;
  }
  FaultyHostFiles host;
  // Only opens with O_CREAT fail here, so the failure has to come from creating the new file.
  host.failCreate = ENOSPC;
  FileSystem files = fileSystem(host);
  EXPECT_EQ(failureOf([&] { openBinary(files, "new.lbr", Step::kOpenLibrary); }),
            FailureCode::kTooManyFiles);
}

TEST_F(FileAccessTest, AFullDiskClosesTheFileAtOnceKeepingWhatFitted) {
  for (const bool listing : {false, true}) {
    FaultyHostFiles host;
    FileSystem files = fileSystem(host);
    OpenFile file = listing ? openOutput(files, "rep.lst", Step::kOpenListing)
                            : openBinary(files, "x.dvr", Step::kOpenDriverFile);
    // Set after the open, so that only the write below is affected. Its 600 bytes exceed one
    // 512-byte listing block, so the listing also reaches the host inside write and not first at
    // close.
    host.shortWrite = 100;
    EXPECT_EQ(failureOf([&] {
                file.write(std::string(600, 'z'), Step::kWriteEntryLine);
              }),
              FailureCode::kDiskFull);
    EXPECT_FALSE(file.isOpen());
    // Taken after the failure, which has already closed the file; the later close must add nothing
    // to it.
    const int closes = host.closes;
    file.close(Step::kCloseListing);  // not touched again
    EXPECT_EQ(host.closes, closes);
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
    host.writeError = error;
    // Three bytes are enough to meet the host error inside write itself, so binary access does not
    // hold them back as a listing would.
    EXPECT_EQ(failureOf([&] { file.write("abc", Step::kWriteDriverBody); }),
              failure);
  }
}

TEST_F(FileAccessTest, AReadOnlyFileIsReadButNotWritten) {
  put("ro.lbr", "data");
  fs::permissions(dir_ / "ro.lbr", fs::perms::owner_read);
  // Permission bits refuse nothing to root: run the check as an ordinary
  // user in a child when the tests run as root.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on its expected paths. Returning into the test framework would
  // run TearDown and delete the directory the parent still needs.
  if (child == 0) {
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      // The directory made by mkdtemp is open to its owner only, and the file is readable by its
      // owner only, so both change hands before root is given up. The group is dropped before the
      // user, because setgid would be refused afterwards.
      if (::chown(dir_.c_str(), kNobody, kNobody) != 0 ||
          ::chown((dir_ / "ro.lbr").c_str(), kNobody, kNobody) != 0 ||
          ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(10);
      }
    }
    FileSystem files = fileSystem(host_);
    try {
      OpenFile library = openBinary(files, "ro.lbr", Step::kOpenLibrary);
      std::vector<std::uint8_t> bytes;
      if (library.readCounted(4, bytes, Step::kReadHeader) != 4) ::_exit(11);
    } catch (const RunFailure&) {
      ::_exit(12);
    }
    try {
      openOutput(files, "ro.lbr", Step::kOpenListing);
      ::_exit(13);
    } catch (const RunFailure& failure) {
      ::_exit(failure.failureCode == FailureCode::kPathFileAccessError ? 0
                                                                       : 14);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit status is meaningful only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 no ordinary user, 11/12 not read, 13 opened for output, 14 "
         "another failure";
  EXPECT_EQ(get("ro.lbr"), "data");
}

}  // namespace
}  // namespace drvlib::files
