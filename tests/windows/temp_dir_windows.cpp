// The temporary-directory fixture on Windows: a fresh directory below the
// host's temporary directory for each test, removed after a passing test and
// kept, with its path printed, after a failing one.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/temp_dir.hpp"

namespace drvlib::testkit {

void TempDirTest::SetUp() {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  // Short names: the name rules count the whole path's length.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = "dl" +
                             std::to_string(GetCurrentProcessId() % 100000) +
                             "_" + std::to_string(counter++);
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      dir_ = base / name;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

void TempDirTest::TearDown() {
  if (HasFailure()) {
    std::cout << "[ kept    ] " << dir_.string() << "\n";
    return;
  }
  std::error_code error;
  std::filesystem::remove_all(dir_, error);
}

int TempDirTest::rootFd() {
  throw std::logic_error("a Windows test opens its directory by path");
}

}  // namespace drvlib::testkit
