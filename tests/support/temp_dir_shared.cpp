// Whole-file reads and writes, and the fixture's look at its directory,
// for the tests on every host.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"

namespace drvlib::testkit {

std::optional<std::string> fileBytes(const std::filesystem::path& path) {
  std::error_code error;
  // With an error_code a missing path yields false instead of throwing; a directory gives nothing
  // too.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string TempDirTest::get(std::string_view name) const {
  std::optional<std::string> bytes = fileBytes(at(name));
  // The test is marked failed but runs on, with an empty string in place of the bytes.
  EXPECT_TRUE(bytes.has_value()) << name << " is missing";
  return bytes.value_or("");
}

std::vector<std::string> TempDirTest::tree() const {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir_)) {
    // The generic form has forward slashes on every host, so one expected list such as
    // "out/EPSON.DVR" serves all.
    std::string name =
        std::filesystem::relative(item.path(), dir_).generic_string();
    if (item.is_directory()) name += "/";
    names.push_back(name);
  }
  // Directory iteration has no specified order; sorted, "out/" comes just ahead of
  // "out/GOOD1.COD".
  std::sort(names.begin(), names.end());
  return names;
}

void TempDirTest::TearDown() {
  // Comes before the early return, so a failed test gives up its descriptor as well.
  closeRootFd();
  // A failed test's directory is kept for a look at what the run left.
  if (HasFailure()) {
    std::cout << "[ kept    ] " << dir_.string() << "\n";
    return;
  }
  // Collects a removal error, which is ignored, so that a passed test isn't failed by its cleanup.
  std::error_code error;
  std::filesystem::remove_all(dir_, error);
}

std::vector<std::string> leftovers(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    const std::string name = item.path().filename().string();
    // Searching back from position 0 can match only at the start: ".drvlib-1" counts, "a.drvlib-1"
    // doesn't.
    if (name.rfind(".drvlib-", 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace drvlib::testkit
