// The temporary directory every test that touches files works in, and its
// fixture: a fresh directory for each test, removed after a passing test and
// kept, with its path printed, after a failing one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::testkit {

// A file's bytes, or nothing when it cannot be read.
std::optional<std::string> fileBytes(const std::filesystem::path& path);
// Writes `bytes` to `path`, creating the directories above it.
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Creates `path` only if no file of that name exists, as another program
// would, and writes `bytes` to it; false if it was there or the write failed.
bool createNewFile(const std::filesystem::path& path, std::string_view bytes);
// The temporary files of a replacement (".drvlib-...") left in `directory`.
std::vector<std::string> leftovers(const std::filesystem::path& directory);

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path at(std::string_view name) const { return dir_ / name; }
  void put(std::string_view name, std::string_view bytes) const {
    writeFileBytes(at(name), bytes);
  }
  // The bytes of a file below the directory; a missing file fails the test.
  std::string get(std::string_view name) const;
  // The names in the directory and its subdirectories, relative and sorted;
  // a subdirectory is listed with a trailing slash.
  std::vector<std::string> tree() const;
  // The directory opened for the code under test (drive C:'s root), opened
  // on first use and closed after the test.
  int rootFd();

 private:
  // Closes the descriptor rootFd opened, where the host has one.
  void closeRootFd();
  std::filesystem::path dir_;
  int rootFd_ = -1;
};

}  // namespace drvlib::testkit
