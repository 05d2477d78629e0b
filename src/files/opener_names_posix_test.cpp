// Names to open files: found case-insensitively below the start directory,
// created as prepared, looked up in kept listings, refused, or devices.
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

// A clock the test sets: every reading gives `now` (nanoseconds).
class SetClock final : public IndexClock {
 public:
  std::int64_t now = std::int64_t{1'700'000'000} * 1'000'000'000;
  std::int64_t beforeChange() const override { return now; }
  std::int64_t afterChange() const override { return now; }
  std::int64_t tick() const override { return now; }
};

// Gives `path` the modification time `nanoseconds`.
void setModified(const fs::path& path, std::int64_t nanoseconds) {
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(nanoseconds / 1'000'000'000),
                              static_cast<long>(nanoseconds % 1'000'000'000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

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

// The kept listing of a directory answers for this run's own creations and
// sees another program's later change: the clock the index reads is set,
// and the directory's times are set as the host would give them.
TEST_F(FileAccessTest, TheKeptListingOfADirectorySeesLaterChanges) {
  fs::create_directory(dir() / "r200");
  FileSystem files = fileSystem(host_);
  SetClock clock;
  files.index().useClock(clock);
  // The first new file reads the listing of R200 and keeps it; the host
  // gives R200 the time the clock read around the creation.
  OpenFile first = openBinary(files, "r200\\one.dvr", Step::kOpenDriverFile);
  setModified(dir() / "r200", clock.now);
  // Another program adds a file in lower case, a tick later.
  put("r200/two.dvr", "theirs");
  setModified(dir() / "r200", clock.now + 4'000'000);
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
  SetClock clock;
  files.index().useClock(clock);
  const DirectoryResolution names("r200", Access::kBinary);
  KeptDirectory kept(files);
  auto openInR200 = [&](std::string_view fileName) {
    return open(files,
                Target(names.resolve(fileName),
                       TargetSubdirectory{names.directory(), kept}),
                Access::kBinary, Step::kOpenDriverFile, Role::kOutput);
  };
  // The first file reads the listing and keeps it for the tick.
  OpenFile first = openInR200("first.dvr");
  fs::remove(dir() / "r200/gone.dvr");
  OpenFile file = openInR200("gone.dvr");
  file.write("new", Step::kWriteDriverBody);
  file.close(Step::kCloseDriverFile);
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

}  // namespace
}  // namespace drvlib::files
