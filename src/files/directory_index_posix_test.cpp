// A kept listing between two lookups of one name: a name noted since is
// found, a temporary file's change takes no name in and reads nothing
// again, and a change by another program is seen.
#include "files/directory_index.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/host_files_posix.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

class DirectoryIndexTest : public testkit::TempDirTest {
 protected:
  std::string found(const std::string& component) {
    const DirectoryIndex::Lookup match =
        index_.find(host_, rootFd(), component);
    EXPECT_EQ(match.unlistedError, 0);
    return match.name.value_or("(none)");
  }
  PosixHostFiles host_;
  DirectoryIndex index_;
};

TEST_F(DirectoryIndexTest, ALookupAgainSeesEveryChangeOfTheNamesSinceTheFirst) {
  EXPECT_EQ(found("A.DVR"), "(none)");
  // This run's own file, noted: found at the next lookup of the name.
  const std::int64_t before = index_.clockBeforeCreating();
  put("a.dvr", "ours");
  index_.noteCreated(host_, rootFd(), "a.dvr", before);
  EXPECT_EQ(found("A.DVR"), "a.dvr");
  // A temporary file: the directory's new time is taken in, its name is
  // not, and the listing is not read again for it.
  EXPECT_EQ(found("T.TMP"), "(none)");
  const std::int64_t beforeTemporary = index_.clockBeforeCreating();
  put("t.tmp", "temporary");
  index_.noteChanged(host_, rootFd(), beforeTemporary);
  EXPECT_EQ(found("T.TMP"), "(none)");
  EXPECT_EQ(found("A.DVR"), "a.dvr");
  // Another program's file, at a time this run made nothing: the listing
  // is read again, the temporary file now in it.
  put("B.dvr", "theirs");
  const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(rootFd(), ".", times, 0), 0);
  EXPECT_EQ(found("B.DVR"), "B.dvr");
  EXPECT_EQ(found("T.TMP"), "t.tmp");
}

}  // namespace
}  // namespace drvlib::files
