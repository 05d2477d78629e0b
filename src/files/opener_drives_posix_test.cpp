// A host with drives of its own: a name on another drive is walked from
// that drive's root, even when it has no directories; only a name on the
// current drive without directories lies in the current drive's root.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/opener_test_fixture.hpp"

namespace drvlib::files {
namespace {

TEST_F(FileAccessTest, ANameOnAnotherDriveLiesBelowThatDrivesRoot) {
  fs::create_directories(dir() / "d" / "sub");
  FileSystem files = fileSystem(host_);
  files.useHostDrives(
      'C', "\\",
      [](char drive) -> std::optional<std::string> {
        if (drive == 'D') return "\\";
        return std::nullopt;
      },
      [this](char drive) {
        return drive == 'D' ? ::open((dir() / "d").c_str(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                            : -1;
      });
  struct Case {
    const char* name;
    const char* written;  // where the file is, below the test's directory
  };
  const Case cases[] = {
      {"D:ONE.LST", "d/ONE.LST"},
      {"D:\\SUB\\TWO.LST", "d/sub/TWO.LST"},
      {"C:THREE.LST", "THREE.LST"},
      {"FOUR.LST", "FOUR.LST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFile file = openOutput(files, c.name, Step::kOpenListing);
    file.write("x", Step::kWriteCountLine);
    file.close(Step::kCloseListing);
    EXPECT_EQ(get(c.written), "x");
  }
  EXPECT_EQ(tree(),
            (std::vector<std::string>{"FOUR.LST", "THREE.LST", "d/",
                                      "d/ONE.LST", "d/sub/", "d/sub/TWO.LST"}));
}

}  // namespace
}  // namespace drvlib::files
