// The roles of one opening: the library guarded and never created by host
// path, a descriptor opened already handed over in the same role, and a
// target that leaves a found file as it stands.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/opener_test_fixture.hpp"

namespace drvlib::files {
namespace {

// A library opened by either route is guarded: an output that would reach
// it afterwards is refused before the file is emptied.
TEST_F(FileAccessTest, TheLibraryRoleGuardsTheLibraryByEitherRoute) {
  put("lib.lbr", "data");
  put("other.lbr", "more");
  FileSystem files = fileSystem(host_);
  OpenFile byName = openByName(files, "LIB.LBR", Access::kBinary,
                               Step::kOpenLibrary, Role::kLibrary);
  Target held(
      OpenedDescriptor{Fd(host_, ::openat(rootFd(), "other.lbr", O_RDONLY))});
  OpenFile byDescriptor = open(files, std::move(held), Access::kBinary,
                               Step::kOpenLibrary, Role::kLibrary);
  for (const char* name : {"lib.lbr", "OTHER.LBR"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureOf([&] { openOutput(files, name, Step::kOpenListing); }),
              FailureCode::kPermissionDenied);
    EXPECT_EQ(
        failureOf([&] { openBinary(files, name, Step::kOpenDriverFile); }),
        FailureCode::kPermissionDenied);
  }
  EXPECT_EQ(get("lib.lbr"), "data");
  EXPECT_EQ(get("other.lbr"), "more");
}

// By host path the library is only read: a missing one is an error and is
// never created, while the dialogue's name creates it empty.
TEST_F(FileAccessTest, ALibraryByHostPathIsNeverCreated) {
  FileSystem files = fileSystem(host_);
  const std::string path = (dir() / "missing.lbr").string();
  EXPECT_EQ(failureOf([&] {
              open(files, Target::ofHostPath(path), Access::kBinary,
                   Step::kOpenLibrary, Role::kLibrary);
            }),
            FailureCode::kPathNotFound);
  EXPECT_FALSE(fs::exists(dir() / "missing.lbr"));
  OpenFile created = openByName(files, "missing.lbr", Access::kBinary,
                                Step::kOpenLibrary, Role::kLibrary);
  EXPECT_TRUE(created.isOpen());
  EXPECT_TRUE(fs::exists(dir() / "MISSING.LBR"));
}

// The target is told the entry before it is opened, under its own case; a
// target that leaves it gets a closed file and the file is not touched.
TEST_F(FileAccessTest, ATargetMayLeaveTheFoundFileAsItStands) {
  put("Old.Dvr", "0123");
  FileSystem files = fileSystem(host_);
  for (const bool leave : {true, false}) {
    SCOPED_TRACE(leave);
    std::string told;
    Target target(HostEntry{"OLD.DVR"}, HostDirectory{rootFd()});
    target.found = [&](const HostLocation& location) {
      told = location.name;
      return !leave;
    };
    OpenFile file = open(files, std::move(target), Access::kBinary,
                         Step::kOpenDriverFile, Role::kReplacement);
    EXPECT_EQ(told, "Old.Dvr");
    EXPECT_EQ(file.isOpen(), !leave);
    if (file.isOpen()) {
      file.write("ab", Step::kWriteDriverHeader);
      file.close(Step::kCloseDriverFile);
    }
  }
  EXPECT_EQ(get("Old.Dvr"), "ab");
  EXPECT_EQ(tree(), std::vector<std::string>{"Old.Dvr"});
}

}  // namespace
}  // namespace drvlib::files
