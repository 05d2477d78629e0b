/*
 * Checks the one-line reports made from a RunFailure and decides nothing about how failures arise.
 * A table runs describeFailure over combinations of code, step and host error against one fixed
 * set of subjects, so a line shows both which subject was picked and which cause was worded. A
 * last test checks which steps failsSharedOutput counts as failures of an output shared by all the
 * libraries. The host error texts are those of strerror on Linux.
 */
#include "run/command_line.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace drvlib::run {
namespace {

// A failure and the full line it must give against the fixed subjects of the test body.
struct ReportCase {
  const char* name;
  RunFailure failure;
  std::string line;
  friend void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }
};

class DescribeFailureTable : public testing::TestWithParam<ReportCase> {};

TEST_P(DescribeFailureTable, NamesTheFileAndTheCause) {
  // Entry 3: driver length 10 (0x000A), body offset -5 (0xFFFFFFFB).
  library::DirectoryEntry entry;
  // The offset is stored low byte first: FB FF FF FF reads as 0xFFFFFFFB, which is -5 as a signed
  // 32-bit number.
  entry.raw[8] = 0xFB;
  entry.raw[9] = 0xFF;
  entry.raw[10] = 0xFF;
  entry.raw[11] = 0xFF;
  // The low byte of the length: 10 is less than the 64 bytes of a header, which the short-driver
  // cases need.
  entry.raw[16] = 0x0A;
  FailureSubjects subjects;
  // Each subject has a text of its own, so a line that names the wrong one cannot match by chance.
  subjects.library = "lib/T.LBR";
  subjects.listing = "REP.LST";
  subjects.commaListing = "standard output";
  subjects.debugListing = "REP.DBG";
  subjects.extracted = "r200/A B.DVR";
  subjects.entryNumber = 3;
  subjects.entry = &entry;
  // The trailing blanks must be gone from the report, which shows "A/B". The extracted path holds
  // "A B" instead, so the two names can be told apart.
  subjects.cleanName = "A/B     ";
  EXPECT_EQ(describeFailure(GetParam().failure, subjects), GetParam().line);
}

using enum FailureCode;

// The third member of each failure is the host error. Where it is set, the cause is the host's
// text; where it is 0, the failure code and step choose the wording. "NoMemory" has a host error
// and still names the entry, because its code is kOutOfStringSpace.
INSTANTIATE_TEST_SUITE_P(
    Table, DescribeFailureTable,
    testing::Values(
        ReportCase{"MissingLibrary",
                   {kPathNotFound, Step::kOpenLibrary, ENOENT},
                   "lib/T.LBR: No such file or directory"},
        ReportCase{"UnreadableBody",
                   {kPathFileAccessError, Step::kReadDriverBody, EIO},
                   "lib/T.LBR: Input/output error"},
        ReportCase{"FullDiskDriverFile",
                   {kDiskFull, Step::kWriteDriverBody, ENOSPC},
                   "r200/A B.DVR: No space left on device"},
        ReportCase{"UnfinishedFile",
                   {kDiskFull, Step::kCloseUnfinishedFile, EDQUOT},
                   "r200/A B.DVR: Disk quota exceeded"},
        ReportCase{"ListingTooLarge",
                   {kDiskFull, Step::kWriteEntryLine, EFBIG},
                   "REP.LST: File too large"},
        ReportCase{"ClosedStandardOutput",
                   {kDiskFull, Step::kWriteCommaLine, EPIPE},
                   "standard output: Broken pipe"},
        ReportCase{"DebugListing",
                   {kPathFileAccessError, Step::kOpenDebugListing, EACCES},
                   "REP.DBG: Permission denied"},
        ReportCase{"GuardedListing",
                   {kPermissionDenied, Step::kOpenListing, 0},
                   "REP.LST: is a library being read; not overwritten"},
        ReportCase{"GuardedDriverFile",
                   {kPermissionDenied, Step::kOpenDriverFile, 0},
                   "r200/A B.DVR: is a library being read; not overwritten"},
        ReportCase{"LargestOffset",
                   {kOverflow, Step::kFormBodyPosition, 0},
                   "lib/T.LBR: entry 3: the body offset -5 lies past the "
                   "largest position"},
        ReportCase{"ShortDriver",
                   {kIllegalFunctionCall, Step::kReadCodeTailBody, 0},
                   "lib/T.LBR: entry 3: the driver length 10 does not cover "
                   "its 64-byte header"},
        ReportCase{"DebugLengthOverflow",
                   {kOverflow, Step::kFormDebugEnd, 0},
                   "lib/T.LBR: entry 3: the driver length 10 does not cover "
                   "its 64-byte header"},
        ReportCase{"NegativeOffset",
                   {kBadRecordNumber, Step::kPositionCodeTailBody, 0},
                   "lib/T.LBR: entry 3: the body offset -5 is negative"},
        ReportCase{"NoMemory",
                   {kOutOfStringSpace, Step::kReadDriverBody, ENOMEM},
                   "lib/T.LBR: entry 3: Cannot allocate memory"},
        ReportCase{"RefusedName",
                   {kBadFileName, Step::kOpenCodeTail, 0},
                   "lib/T.LBR: entry 3: the name \"A/B\" is refused as a file "
                   "name"},
        ReportCase{"DeviceName",
                   {kBadFileMode, Step::kOpenDriverFile, 0},
                   "lib/T.LBR: entry 3: the name \"A/B\" names a device"}),
    [](const testing::TestParamInfo<ReportCase>& param) {
      // Test names must be unique within the table, as GoogleTest builds the full test name from
      // them.
      return std::string(param.param.name);
    });

// Passes both with and without a host error, since only the step matters for a listing.
TEST(FailsSharedOutput, OnlyTheListingsStopEveryLibrary) {
  EXPECT_TRUE(failsSharedOutput({kDiskFull, Step::kWriteEntryLine, ENOSPC}));
  EXPECT_TRUE(failsSharedOutput({kDiskFull, Step::kCloseCommaListing, 0}));
  EXPECT_TRUE(failsSharedOutput({kDiskFull, Step::kWriteDebugLine, 0}));
  EXPECT_FALSE(failsSharedOutput({kDiskFull, Step::kWriteDriverBody, 0}));
  EXPECT_FALSE(failsSharedOutput({kPathNotFound, Step::kOpenLibrary, 0}));
  // The step belongs to the debug listing's work, but the fault lies in the entry's length, so the
  // other libraries can go on.
  EXPECT_FALSE(failsSharedOutput({kOverflow, Step::kFormDebugEnd, 0}));
}

}  // namespace
}  // namespace drvlib::run
