/*
 * Compares the per-library verdict lines and the closing summary with their exact text. The
 * verdicts are filled in by hand, so no judging of a file runs here and only the wording and the
 * choice between forms are tested.
 */
#include "output/verdict_reports.hpp"

#include <gtest/gtest.h>

namespace drvlib::output {
namespace {

// One problem text is enough, since testVerdict counts the entries and leaves their texts out.
EntryProblems damaged(std::int32_t number) {
  EntryProblems problems;
  problems.entryNumber = number;
  problems.name = "E" + std::to_string(number);
  problems.texts.push_back("the body offset -1 is negative");
  return problems;
}

TEST(VerdictReports, TestGivesOneLinePerLibrary) {
  LibraryVerdict sound;
  LibraryVerdict oneDamaged;
  oneDamaged.entries = {damaged(2)};
  LibraryVerdict fiveDamaged;
  for (int i = 1; i <= 5; ++i) fiveDamaged.entries.push_back(damaged(i));
  LibraryVerdict sameFile;
  sameFile.sameFiles = {{1, "A", 2, "a"}};
  // Starts from the five damaged entries so that both parts of a FAILED line appear, the pairs in
  // the plural.
  LibraryVerdict both = fiveDamaged;
  both.sameFiles = {{1, "A", 2, "a"}, {3, "B", 4, "b"}};
  LibraryVerdict foreign;
  // The reason in parentheses is missing from the expected line: testVerdict asks only whether
  // this text is empty, and `foreign` picks the wording.
  foreign.notALibrary = "not a driver library (it looks like plain text)";
  foreign.foreign = true;
  LibraryVerdict cut;
  cut.notALibrary = "not a driver library, or cut short: ...";
  cut.lastMissing = 3;
  // --force read it: its damaged entries do not make it a library.
  LibraryVerdict forced = cut;
  forced.entries = {damaged(1)};
  struct Case {
    // A pointer, so that one verdict serves several rows: `sound` is tried with 6, 1 and 0
    // drivers.
    const LibraryVerdict* verdict;
    std::int32_t entryCount;
    const char* line;
  } const cases[] = {
      {&sound, 6, "L: OK, 6 drivers"},
      {&sound, 1, "L: OK, 1 driver"},
      {&sound, 0, "L: OK, 0 drivers"},
      {&oneDamaged, 6, "L: FAILED, 1 damaged entry"},
      {&fiveDamaged, 6, "L: FAILED, 5 damaged entries"},
      {&sameFile, 2, "L: FAILED, 1 pair of entries unpacking to one file"},
      {&both, 9,
       "L: FAILED, 5 damaged entries, 2 pairs of entries unpacking to one "
       "file"},
      {&foreign, 29807, "L: not a driver library"},
      {&cut, 3, "L: not a driver library, or cut short"},
      {&forced, 3, "L: not a driver library, or cut short"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testVerdict("L", *c.verdict, c.entryCount), c.line);
  }
  EXPECT_EQ(unreadableVerdict("missing.lbr", "No such file or directory"),
            "missing.lbr: cannot be read (No such file or directory)");
  EXPECT_EQ(testSummary(3, 1), "3 libraries: 1 OK, 2 failed");
  // A count of zero failures is still printed.
  EXPECT_EQ(testSummary(2, 2), "2 libraries: 2 OK, 0 failed");
}

}  // namespace
}  // namespace drvlib::output
