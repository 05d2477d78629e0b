// The POSIX host's verbs and symbolic links: a look at the entry itself
// sees the link, a creation of a new file never goes through one, and an
// opening that creates goes through a dangling one to the file it names.
#include "files/host_files_posix.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

class PosixHostLinks : public testkit::TempDirTest {
 protected:
  PosixHostFiles host_;
};

TEST_F(PosixHostLinks, ALookAtTheEntryItselfSeesTheLink) {
  put("TARGET.DVR", "abc");
  ASSERT_EQ(::symlink("TARGET.DVR", at("LINK.DVR").c_str()), 0);
  FileFacts itself;
  FileFacts followed;
  FileFacts target;
  ASSERT_EQ(
      host_.describeEntry(rootFd(), "LINK.DVR", Links::kEntryItself, itself),
      0);
  ASSERT_EQ(host_.describeEntry(rootFd(), "LINK.DVR", Links::kFollow, followed),
            0);
  ASSERT_EQ(host_.describeEntry(rootFd(), "TARGET.DVR", Links::kFollow, target),
            0);
  EXPECT_EQ(itself.kind, EntryKind::kLink);
  EXPECT_NE(itself.identity, target.identity);
  EXPECT_EQ(followed.kind, EntryKind::kRegular);
  EXPECT_EQ(followed.identity, target.identity);
  EXPECT_EQ(followed.size, 3);
}

TEST_F(PosixHostLinks, ADanglingLinkIsCreatedThroughButNeverAsNew) {
  for (const Opening how : {Opening::kCreateNew, Opening::kReadWriteCreating,
                            Opening::kOutput, Opening::kOutputEmptied}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::filesystem::remove(at("NEW.BIN"));
    std::filesystem::remove(at("LINK.DVR"));
    ASSERT_EQ(::symlink("NEW.BIN", at("LINK.DVR").c_str()), 0);
    const int fd = host_.openFile(rootFd(), "LINK.DVR", how);
    if (how == Opening::kCreateNew) {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, EEXIST);
      EXPECT_FALSE(std::filesystem::exists(at("NEW.BIN")));
      continue;
    }
    ASSERT_GE(fd, 0);
    host_.close(fd);
    EXPECT_EQ(get("NEW.BIN"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(at("LINK.DVR")));
  }
}

}  // namespace
}  // namespace drvlib::files
