// The Windows host: its error codes give the failures Windows' own errors
// mean, and WindowsHostFiles does what the POSIX calls do, in a real
// temporary directory.
#include "files/host_files_windows.hpp"

#include <windows.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "files/host_errors.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

struct ErrorRow {
  const char* name;
  DWORD error;
  FailureCode opening;   // opening an existing file for binary access
  FailureCode creating;  // creating a missing one
  FailureCode transfer;  // a read or write on a disk file
  friend void PrintTo(const ErrorRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class WindowsErrorTable : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(WindowsErrorTable, GivesTheFailureOfTheError) {
  const ErrorRow& row = GetParam();
  const int error = errnoForWindowsError(row.error);
  EXPECT_EQ(openFailure(error, Access::kBinary, false), row.opening);
  EXPECT_EQ(openFailure(error, Access::kOutput, true), row.creating);
  EXPECT_EQ(transferFailure(error, false), row.transfer);
}

using F = FailureCode;
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsErrorTable,
    ::testing::Values(
        ErrorRow{"FileNotFound", ERROR_FILE_NOT_FOUND, F::kPathNotFound,
                 F::kPathNotFound, F::kPathFileAccessError},
        ErrorRow{"PathNotFound", ERROR_PATH_NOT_FOUND, F::kPathNotFound,
                 F::kPathNotFound, F::kPathFileAccessError},
        ErrorRow{"InvalidName", ERROR_INVALID_NAME, F::kBadFileName,
                 F::kBadFileName, F::kPathFileAccessError},
        ErrorRow{"NameTooLong", ERROR_FILENAME_EXCED_RANGE, F::kBadFileName,
                 F::kBadFileName, F::kPathFileAccessError},
        ErrorRow{"Sharing", ERROR_SHARING_VIOLATION, F::kPermissionDenied,
                 F::kPermissionDenied, F::kPermissionDenied},
        ErrorRow{"Lock", ERROR_LOCK_VIOLATION, F::kPermissionDenied,
                 F::kPermissionDenied, F::kPermissionDenied},
        ErrorRow{"WriteProtect", ERROR_WRITE_PROTECT, F::kPermissionDenied,
                 F::kPermissionDenied, F::kPermissionDenied},
        ErrorRow{"AccessDenied", ERROR_ACCESS_DENIED, F::kPathFileAccessError,
                 F::kPathFileAccessError, F::kPathFileAccessError},
        ErrorRow{"AnyOther", ERROR_GEN_FAILURE, F::kPathFileAccessError,
                 F::kPathFileAccessError, F::kPathFileAccessError},
        ErrorRow{"DiskFull", ERROR_DISK_FULL, F::kPathFileAccessError,
                 F::kTooManyFiles, F::kDiskFull},
        ErrorRow{"HandleDiskFull", ERROR_HANDLE_DISK_FULL,
                 F::kPathFileAccessError, F::kTooManyFiles, F::kDiskFull},
        ErrorRow{"TooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES,
                 F::kPathFileAccessError, F::kTooManyFiles,
                 F::kPathFileAccessError},
        ErrorRow{"NotReady", ERROR_NOT_READY, F::kDeviceUnavailable,
                 F::kDeviceUnavailable, F::kDeviceIoError},
        ErrorRow{"InvalidDrive", ERROR_INVALID_DRIVE, F::kDeviceUnavailable,
                 F::kDeviceUnavailable, F::kDeviceIoError},
        ErrorRow{"Crc", ERROR_CRC, F::kDeviceIoError, F::kDeviceIoError,
                 F::kDeviceIoError},
        ErrorRow{"Seek", ERROR_SEEK, F::kDeviceIoError, F::kDeviceIoError,
                 F::kDeviceIoError},
        ErrorRow{"ReadFault", ERROR_READ_FAULT, F::kDeviceIoError,
                 F::kDeviceIoError, F::kDeviceIoError},
        ErrorRow{"WriteFault", ERROR_WRITE_FAULT, F::kDeviceIoError,
                 F::kDeviceIoError, F::kDeviceIoError},
        // A pipe whose reader is gone is EPIPE, as on POSIX.
        ErrorRow{"PipeNotConnected", ERROR_PIPE_NOT_CONNECTED,
                 F::kPathFileAccessError, F::kPathFileAccessError,
                 F::kPathFileAccessError}),
    [](const ::testing::TestParamInfo<ErrorRow>& row) {
      return std::string(row.param.name);
    });

// A sharing conflict, a lock and a write-protected disk let binary access
// ask again with less access; so does a plain refusal.
TEST(WindowsErrorTable, AClosedPipeIsABrokenPipe) {
  for (const DWORD error : std::initializer_list<DWORD>{
           ERROR_BROKEN_PIPE, ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED}) {
    EXPECT_EQ(errnoForWindowsError(error), EPIPE) << error;
  }
}

TEST(WindowsErrorTable, RefusalsAskAgainWithLessAccess) {
  for (const DWORD error : std::initializer_list<DWORD>{
           ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_WRITE_PROTECT,
           ERROR_ACCESS_DENIED}) {
    EXPECT_TRUE(isAccessRefusal(errnoForWindowsError(error))) << error;
  }
  EXPECT_FALSE(isAccessRefusal(errnoForWindowsError(ERROR_PATH_NOT_FOUND)));
}

using WindowsHost = testkit::TempDirTest;

TEST_F(WindowsHost, OpensCreatesAndMovesBytesAtPositions) {
  WindowsHostFiles host;
  const int root = host.openDirectoryPath(dir().wstring());
  ASSERT_GE(root, 0);
  const int fd = host.openFile(root, "NEW.DVR", Opening::kCreateNew);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(host.writeAt(fd, "abcdef", 6, 0), 6);
  EXPECT_EQ(host.writeAt(fd, "XY", 2, 10), 2);  // past the end: a gap
  char got[12] = {};
  EXPECT_EQ(host.readAt(fd, got, sizeof got, 0), 12);
  EXPECT_EQ(std::string(got, 12), std::string("abcdef\0\0\0\0XY", 12));
  EXPECT_EQ(host.readAt(fd, got, 4, 100), 0);  // past the end: nothing
  EXPECT_EQ(host.truncate(fd, 3), 0);
  FileFacts info;
  EXPECT_EQ(host.describe(fd, info), 0);
  EXPECT_EQ(info.size, 3);
  EXPECT_EQ(info.kind, EntryKind::kRegular);
  EXPECT_EQ(host.close(fd), 0);
  EXPECT_EQ(get("NEW.DVR"), "abc");

  // A second creation of the same name is refused; the name is found in
  // any case.
  EXPECT_LT(host.openFile(root, "NEW.DVR", Opening::kCreateNew), 0);
  EXPECT_EQ(errno, EEXIST);
  const int again = host.openFile(root, "new.dvr", Opening::kRead);
  EXPECT_GE(again, 0);
  host.close(again);

  std::vector<std::string> names;
  EXPECT_EQ(host.listDirectory(root, names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"NEW.DVR"});
  host.close(root);
}

TEST_F(WindowsHost, RefusesAsThePosixCallsWould) {
  WindowsHostFiles host;
  const int root = host.openDirectoryPath(dir().wstring());
  ASSERT_GE(root, 0);
  std::filesystem::create_directory(at("SUB"));
  put("SUB/FILE.LST", "x");

  EXPECT_LT(host.openFile(root, "NODIR\\X.LST", Opening::kOutput), 0);
  EXPECT_EQ(errno, ENOENT);
  // A directory is no file; a file is no directory.
  EXPECT_LT(host.openFile(root, "SUB", Opening::kReadWrite), 0);
  EXPECT_EQ(errno, EACCES);
  EXPECT_LT(host.openDirectory(root, "SUB\\FILE.LST"), 0);
  EXPECT_EQ(errno, ENOTDIR);
  // A file another program holds without sharing.
  const HANDLE held = CreateFileW(at("SUB/FILE.LST").c_str(), GENERIC_READ, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_LT(host.openFile(root, "SUB\\FILE.LST", Opening::kReadWrite), 0);
  EXPECT_EQ(errno, EBUSY);
  CloseHandle(held);
  const int sub = host.openDirectory(root, "sub");
  ASSERT_GE(sub, 0);
  const int file = host.openFile(sub, "FILE.LST", Opening::kReadWrite);
  EXPECT_GE(file, 0);
  host.close(file);
  host.close(sub);
  host.close(root);
}

// The literal form keeps every name for a file and resolves the rest as
// Windows resolves a plain path.
TEST(LiteralPath, ResolvesNamesAsWindowsDoesButNoDevice) {
  const std::pair<const wchar_t*, const wchar_t*> rows[] = {
      {L"C:\\LOTUS\\COM5.LBR", L"\\\\?\\C:\\LOTUS\\COM5.LBR"},
      {L"C:/LOTUS//R2XX/", L"\\\\?\\C:\\LOTUS\\R2XX"},
      {L"C:\\A\\.\\B\\..\\C", L"\\\\?\\C:\\A\\C"},
      {L"C:\\..\\..\\A", L"\\\\?\\C:\\A"},
      // A directory loses one trailing dot, the last name all its dots and
      // blanks.
      {L"C:\\DIR..\\NAME. .", L"\\\\?\\C:\\DIR.\\NAME"},
      {L"\\\\SERVER\\SHARE\\A\\..\\..\\LPT9",
       L"\\\\?\\UNC\\SERVER\\SHARE\\LPT9"},
      {L"\\\\?\\C:\\KEPT.\\..", L"\\\\?\\C:\\KEPT.\\.."},
  };
  for (const auto& [given, literal] : rows) {
    EXPECT_EQ(literalPath(given), literal) << utf8Name(given);
  }
}

// A relative path is taken where Windows takes it; DOS's own devices stay
// the devices in a path as the user gave it.
TEST(LiteralPath, HostPathsKeepOnlyDosOwnDevices) {
  const std::wstring here = literalPath(L".");
  ASSERT_EQ(here.rfind(L"\\\\?\\", 0), 0U);
  EXPECT_EQ(hostPath("conout$"), here + L"\\conout$");
  EXPECT_EQ(hostPath("sub\\com5.lbr"), here + L"\\sub\\com5.lbr");
  for (const char* device :
       {"NUL", "con.lst", "sub\\prn", "D:com4.txt", "LPT3:"}) {
    EXPECT_EQ(hostPath(device), widePath(device)) << device;
  }
}

}  // namespace
}  // namespace drvlib::files
