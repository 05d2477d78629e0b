// Each host gives the seam's verbs one meaning, in a real temporary
// directory: what each opening does to an existing name and to a missing
// one, what a look at a file tells, and the making of directories.
#include "files/host_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "files/host_streams.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::files {
namespace {

// The tests reach the host only through the HostFiles interface, so the same expectations hold for
// whichever host the build provides.
class HostFilesVerbs : public testkit::TempDirTest {
 protected:
  // Returns a temporary string: its c_str() is valid only until the end of the full expression, so
  // the tests use it directly as a call argument.
  std::string path(std::string_view name) const { return at(name).string(); }

  std::unique_ptr<HostFiles> host_ = makeNativeHostFiles();
};

TEST_F(HostFilesVerbs, EachOpeningOnAnExistingAndAMissingName) {
  // One row for each opening. reads and writes describe the descriptor obtained; where
  // existingError is not 0, they apply to the missing name alone.
  struct Case {
    Opening how;
    int existingError;       // 0 when an existing file opens
    std::int64_t sizeAfter;  // of the existing file, once opened
    bool createsMissing;
    bool reads;
    bool writes;
  };
  const Case cases[] = {
      {Opening::kRead, 0, 3, false, true, false},
      {Opening::kWrite, 0, 3, false, false, true},
      {Opening::kReadWrite, 0, 3, false, true, true},
      {Opening::kCreateNew, EEXIST, 3, true, true, true},
      {Opening::kReadWriteCreating, 0, 3, true, true, true},
      {Opening::kOutput, 0, 3, true, false, true},
      {Opening::kOutputEmptied, 0, 0, true, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string old = "OLD" + std::to_string(n);
    // The increment falls between the two names, so the first row uses OLD0 and NEW1 and the next
    // OLD1 and NEW2. No row meets a file that an earlier one changed.
    const std::string missing = "NEW" + std::to_string(++n);
    put(old, "old");
    for (const bool exists : {true, false}) {
      const int fd = host_->openFile(
          kProcessDirectory, path(exists ? old : missing).c_str(), c.how);
      // errno is taken at once, before the checks below make calls that could change it.
      const int error = fd < 0 ? errno : 0;
      if (exists) {
        EXPECT_EQ(error, c.existingError);
      } else {
        EXPECT_EQ(error, c.createsMissing ? 0 : ENOENT);
        // A refused opening must also leave no file behind.
        EXPECT_EQ(std::filesystem::exists(at(missing)), c.createsMissing);
      }
      // An expected refusal has no descriptor to examine.
      if (fd < 0) continue;
      FileFacts facts;
      // The size is looked at before the write below, so it shows what the opening alone did.
      ASSERT_EQ(host_->describe(fd, facts), 0);
      EXPECT_EQ(facts.kind, EntryKind::kRegular);
      EXPECT_EQ(facts.size, exists ? c.sizeAfter : 0);
      char byte = 0;
      // A read from an empty file returns 0, which still counts as readable; only a refused access
      // gives -1.
      EXPECT_EQ(host_->readAt(fd, &byte, 1, 0) >= 0, c.reads);
      EXPECT_EQ(host_->writeAt(fd, "N", 1, 0) == 1, c.writes);
      EXPECT_EQ(host_->close(fd), 0);
    }
    // The write replaces the first byte: "old" becomes "Nld" if its contents were kept, and just
    // "N" if the opening emptied it. A refused or read-only opening leaves "old".
    EXPECT_EQ(get(old), c.writes && c.existingError == 0
                            ? (c.sizeAfter == 0 ? "N" : "Nld")
                            : "old");
  }
}

TEST_F(HostFilesVerbs, DescribesKindIdentityAndSize) {
  put("ONE.DVR", "12345");
  put("TWO.DVR", "");
  std::filesystem::create_directory(at("SUB"));
  const int one = host_->openFile(kProcessDirectory, path("ONE.DVR").c_str(),
                                  Opening::kRead);
  // A second descriptor for the same file: identity has to follow the file and not the opening.
  const int again = host_->openFile(kProcessDirectory, path("ONE.DVR").c_str(),
                                    Opening::kRead);
  // TWO.DVR is a different file in the same directory, so equal identities here would mean that
  // distinct files are confused.
  const int two = host_->openFile(kProcessDirectory, path("TWO.DVR").c_str(),
                                  Opening::kRead);
  ASSERT_GE(one, 0);
  ASSERT_GE(again, 0);
  ASSERT_GE(two, 0);
  FileFacts first;
  FileFacts second;
  FileFacts other;
  FileFacts entry;
  ASSERT_EQ(host_->describe(one, first), 0);
  ASSERT_EQ(host_->describe(again, second), 0);
  ASSERT_EQ(host_->describe(two, other), 0);
  EXPECT_EQ(first.size, 5);
  EXPECT_EQ(first.identity, second.identity);
  EXPECT_NE(first.identity, other.identity);
  // A look at the name alone knows the same file.
  ASSERT_EQ(host_->describeEntry(kProcessDirectory, path("ONE.DVR").c_str(),
                                 Links::kFollow, entry),
            0);
  EXPECT_EQ(entry.kind, EntryKind::kRegular);
  EXPECT_EQ(entry.identity, first.identity);
  ASSERT_EQ(host_->describeEntry(kProcessDirectory, path("SUB").c_str(),
                                 Links::kEntryItself, entry),
            0);
  EXPECT_EQ(entry.kind, EntryKind::kDirectory);
  // Failure is -1 with the cause in errno, which is checked before any other host call can replace
  // it.
  EXPECT_EQ(host_->describeEntry(kProcessDirectory, path("NONE").c_str(),
                                 Links::kFollow, entry),
            -1);
  EXPECT_EQ(errno, ENOENT);
  for (const int fd : {one, again, two}) host_->close(fd);
}

TEST_F(HostFilesVerbs, OpensDirectoriesToFindNamesIn) {
  put("SUB/FILE.LST", "x");
  // A regular file has to be refused at the opening, not later when a name is looked up in it.
  EXPECT_EQ(
      host_->openDirectory(kProcessDirectory, path("SUB/FILE.LST").c_str()),
      -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(host_->openDirectory(kProcessDirectory, path("NONE").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  const int sub = host_->openDirectory(kProcessDirectory, path("SUB").c_str());
  ASSERT_GE(sub, 0);
  // The bare name is found only through sub, which shows that the descriptor works as a base
  // although it was opened for search and not for listing.
  const int file = host_->openFile(sub, "FILE.LST", Opening::kRead);
  EXPECT_GE(file, 0);
  FileFacts facts;
  EXPECT_EQ(host_->describeEntry(sub, "FILE.LST", Links::kFollow, facts), 0);
  EXPECT_EQ(facts.size, 1);
  host_->close(file);
  host_->close(sub);
}

TEST_F(HostFilesVerbs, MakesDirectoriesAsMkdirDashP) {
  // Neither A nor A/B exists yet, so one call has to make all three levels. The result is the
  // error number itself, with 0 for success.
  EXPECT_EQ(host_->makeDirectories(path("A/B/C")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(at("A/B/C")));
  // There already: nothing to do.
  EXPECT_EQ(host_->makeDirectories(path("A/B")), 0);
  put("A/FILE", "x");
  // Making the last level only reports that the name exists; the final look at the path finds a
  // file and gives ENOTDIR.
  EXPECT_EQ(host_->makeDirectories(path("A/FILE")), ENOTDIR);
  // The refusal must leave the file in the way as it was.
  EXPECT_EQ(get("A/FILE"), "x");
}

TEST_F(HostFilesVerbs, ALookAsAValueGivesTheFactsOrTheCause) {
  put("file", "abc");
  // describedEntry returns the facts and the error together, so a caller need not read errno.
  const Described entry = describedEntry(*host_, kProcessDirectory,
                                         path("file").c_str(), Links::kFollow);
  ASSERT_TRUE(entry.known());
  EXPECT_EQ(entry.facts.kind, EntryKind::kRegular);
  EXPECT_EQ(entry.facts.size, 3);
  const Described missing = describedEntry(
      *host_, kProcessDirectory, path("missing").c_str(), Links::kFollow);
  // A missing name is an ordinary result here: known() is false and error holds the cause.
  EXPECT_FALSE(missing.known());
  EXPECT_EQ(missing.error, ENOENT);

  const int fd =
      host_->openFile(kProcessDirectory, path("file").c_str(), Opening::kRead);
  ASSERT_GE(fd, 0);
  const Described open = describedFile(*host_, fd);
  EXPECT_TRUE(open.known());
  // The look through a descriptor and the look by name must agree on the file's identity.
  EXPECT_EQ(open.facts.identity, entry.facts.identity);
  host_->close(fd);
}

}  // namespace
}  // namespace drvlib::files
