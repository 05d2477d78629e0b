// The cost in system calls of the command line's unpacking, where each file
// appears only whole: per new file one open, one write, one close and the
// one call that puts it in place (the link of a file made unnamed, where
// the file system makes one; else a rename from a temporary name, with two
// looks that the name is still the file written), a read of the names
// made in the directory since once per 64 files, and the target directory's
// listing read once
// for the whole call, however many files come and go in it. Counted with
// strace when the host has it.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_drvlib.hpp"
#include "support/syscall_counts.hpp"

namespace drvlib::testkit {
namespace {

class CommandLineSyscallCount : public DrvlibTest {};

TEST_F(CommandLineSyscallCount, EachFileWholeAtTheCostOfItsOwnCallsAlone) {
  skipUnlessCountable();
  if (IsSkipped()) return;
  constexpr long kEntries = 500;
  writeSmallDriversLibrary(at("DRIVERS.LBR"), kEntries);
  writeFileBytes(at("answers"), "");
  const std::map<std::string, long> calls =
      countCalls(dir(), "-x -c -q -d out DRIVERS.LBR");
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(fileBytes(at("out/D499.COD")), std::string(30, 'a' + 499 % 26));
  constexpr long kFiles = 2 * kEntries;
  // Each file put in place in one step: linked under its name where the
  // file system makes unnamed files, renamed from its temporary name
  // elsewhere.
  EXPECT_EQ(countOf(calls, "renameat2") + countOf(calls, "renameat") +
                countOf(calls, "rename") + countOf(calls, "linkat"),
            kFiles);
  EXPECT_EQ(countOf(calls, "pwritev") + countOf(calls, "pwrite64"), kFiles);
  // The unnamed files are made ahead, a few dozen at most that the call
  // never takes among them.
  EXPECT_GE(countOf(calls, "openat"), kFiles);
  EXPECT_LE(countOf(calls, "openat"), kFiles + 30 + 32);
  // No temporary file is left to remove, and none is looked at.
  EXPECT_EQ(countOf(calls, "unlinkat") + countOf(calls, "unlink"), 0);
  EXPECT_EQ(countOf(calls, "fchmodat"), 0);
  // The new directory's listing: one read and the read that finds its end,
  // never again for the files made in it since; the same for the
  // process's descriptors, counted once before any file is made ahead.
  EXPECT_LE(countOf(calls, "getdents64"), 4);
  // Under a temporary name, per file the open file's identity and the
  // name's, compared just before the rename (another program may have put
  // something else under that name); and the directory's time, asked for
  // once per clock tick at most.
  const long stats = countOf(calls, "newfstatat") + countOf(calls, "fstat");
  EXPECT_LE(stats, 3 * kFiles + 30);
  // Once every 64 files placed, one read of the names made in the
  // directory since the last (a name in another case that another program
  // made beside a file): the directory itself is never listed again for it.
  EXPECT_LE(countOf(calls, "read"), kFiles / 64 + 30);
  // Those three calls are all that each file costs over the open, the
  // write, the close and the rename.
  EXPECT_LT(totalOf(calls), kFiles * 8 + 500);
}

}  // namespace
}  // namespace drvlib::testkit
