/*
 * Runs the directory walk over a real library file in a temporary directory and checks which
 * entries it gives, under which numbers, and where it stops. SetUp writes four entries and opens
 * them; chosen() drains a reader into number and name pairs, while the last test steps the reader
 * by hand to watch the state at a failure.
 */
#include "run/entry_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/host_files_posix.hpp"
#include "support/failure_of.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::run {
namespace {

using testkit::LibraryBuilder;

// EPSON, HP, TOSH with the largest body offset, IBM.
class EntryReaderTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fileSystem_.emplace(host_, rootFd(), files::DeviceSinks{});
    LibraryBuilder()
        .entry({.name = "EPSON"})
        .entry({.name = "HP"})
        .entry({.name = "TOSH", .bodyOffset = 0x7FFFFFFF})
        .entry({.name = "IBM"})
        .writeTo(at("LIB.LBR"));
    library_ = library::openLibrary(*fileSystem_, "LIB.LBR");
  }

  // The numbers and cleaned names the reader gives, in order.
  std::vector<std::pair<std::int32_t, std::string>> chosen(
      EntrySelection selection, BodyPositionAt at) {
    // The count is passed by hand and must equal the number of entries SetUp writes.
    EntryReader reader(library_, 4, selection, at);
    WalkState state;
    std::vector<std::pair<std::int32_t, std::string>> entries;
    while (reader.next(state)) {
      entries.emplace_back(state.entryNumber, state.cleanName);
    }
    return entries;
  }

  // Destroyed in reverse order: the open library goes first, then the file system, then the host
  // it was built on.
  files::PosixHostFiles host_;
  std::optional<files::FileSystem> fileSystem_;
  files::OpenFile library_;
};

using Entries = std::vector<std::pair<std::int32_t, std::string>>;

TEST_F(EntryReaderTest, GivesTheChosenEntriesWithTheirNumbers) {
  const std::vector<std::string> patterns = {"h*", "I?M", "Z*"};
  std::vector<bool> matched(patterns.size(), false);
  EXPECT_EQ(chosen({patterns, &matched}, BodyPositionAt::kUnpacking),
            (Entries{{2, "HP      "}, {4, "IBM     "}}));
  // "Z*" matched no entry, so its flag stays false; that is how a caller can tell a pattern that
  // chose nothing.
  EXPECT_EQ(matched, (std::vector<bool>{true, true, false}));
}

TEST_F(EntryReaderTest, WithoutPatternsGivesEveryEntry) {
  // The largest offset is no failure while no body position is formed.
  EXPECT_EQ(
      chosen({}, BodyPositionAt::kUnpacking),
      (Entries{
          {1, "EPSON   "}, {2, "HP      "}, {3, "TOSH    "}, {4, "IBM     "}}));
}

TEST_F(EntryReaderTest, TheBodyPositionFormedAtTheReadEndsTheWalkThere) {
  EntryReader reader(library_, 4, {}, BodyPositionAt::kRead);
  WalkState state;
  ASSERT_TRUE(reader.next(state));
  EXPECT_EQ(state.visit.entryPosition, 5);
  EXPECT_EQ(state.visit.bodyPosition, 1);
  ASSERT_TRUE(reader.next(state));
  // Entries are 80 bytes apart, so the second stands at 5 + 80 = 85.
  EXPECT_EQ(state.visit.entryPosition, 85);
  const std::optional<RunFailure> failure =
      testkit::failureOf([&] { reader.next(state); });
  ASSERT_TRUE(failure);
  // Offset 0x7FFFFFFF is the largest 32-bit signed value, so the position one past it cannot be
  // formed.
  EXPECT_EQ(failure->failureCode, FailureCode::kOverflow);
  EXPECT_EQ(failure->step, Step::kFormBodyPosition);
  // The report names the entry; its name is not cleaned yet.
  EXPECT_EQ(state.entryNumber, 3);
  EXPECT_EQ(state.cleanName, "HP      ");
}

}  // namespace
}  // namespace drvlib::run
