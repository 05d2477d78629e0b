// The temporary-directory fixture on Windows: a fresh directory below the
// host's temporary directory for each test, removed after a passing test and
// kept, with its path printed, after a failing one.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/temp_dir.hpp"

namespace drvlib::testkit {

void TempDirTest::SetUp() {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Short names: the name rules count the whole path's length, and a test
  // that names the directory itself in an answer needs an 8 + 3 name. Eight
  // characters, "D", the process and the test in hexadecimal, whatever the
  // process's number or the number of tests before.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04lX%03X",
                  GetCurrentProcessId() & 0xFFFFUL, counter++ & 0xFFFU);
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      dir_ = base / name;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

bool createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr) != 0 &&
      written == bytes.size();
  CloseHandle(file);
  return whole;
}

void TempDirTest::closeRootFd() {}

int TempDirTest::rootFd() {
  throw std::logic_error("a Windows test opens its directory by path");
}

}  // namespace drvlib::testkit
