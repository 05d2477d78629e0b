// The cost of a run in system calls: the directory read in blocks of 64 KiB,
// one write per 512 bytes of a listing file, and nothing per character of
// the text cleaning; for each unpacked file an open, one write (a driver
// file's header and body together) and a close, the bodies read from the
// library in blocks, once for both files of an entry, and at most one stat
// of the target directory, whose kept listing tells whether the file exists.
// Counted with strace when the host has it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/syscall_counts.hpp"

namespace drvlib::testkit {
namespace {

class SyscallCount : public DrvlibTest {};

TEST_F(SyscallCount, TheDirectoryInBlocksAndOneWritePerListingBlock) {
  skipUnlessCountable();
  if (IsSkipped()) return;
  constexpr int kEntries = 3000;
  LibraryBuilder builder;
  for (int i = 0; i < kEntries; ++i) {
    builder.entry({.name = "D" + std::to_string(i),
                   .driverLength = 100,
                   .shortText = std::string(16, '\x15'),
                   .longText = std::string(40, '\x15')});
  }
  builder.writeTo(at("DRIVERS.LBR"));
  writeFileBytes(at("answers"),
                 answerLines({"r200", "drivers", "rep", "n", "n", "n", "n"}));
  const std::map<std::string, long> calls = countCalls(dir());
  ASSERT_FALSE(calls.empty()) << fileBytes(at("strace.txt")).value_or("");

  const std::size_t listingSize = fileBytes(at("REP.LST")).value_or("").size();
  const long blocks = static_cast<long>((listingSize + 511) / 512);
  // 4 + 3000 x 80 bytes in blocks of 64 KiB, and the read that finds the
  // end of the file; the loader reads a few of its own.
  constexpr long kBlocks = (4 + kEntries * 80 + 65535) / 65536;
  EXPECT_GE(calls.at("pread64"), kBlocks);
  EXPECT_LE(calls.at("pread64"), kBlocks + 1 + 8);
  // Each question, answer line and line end on standard output, then the
  // listing's blocks.
  EXPECT_EQ(calls.at("write"), 7L * 3 + blocks)
      << "listing of " << listingSize << " bytes";
  // Start-up, the dialogue and the end of the run take a fixed number; the
  // entries' 3000 x 64 cleaned characters take none.
  EXPECT_LT(totalOf(calls), blocks + 300);
}

// Drivers and code tails, into an empty directory and then over the files
// of that first run.
TEST_F(SyscallCount, EachUnpackedFileCostsWhatTheFormatAsksAndAStatAtMost) {
  skipUnlessCountable();
  if (IsSkipped()) return;
  constexpr long kEntries = 500;
  writeSmallDriversLibrary(at("DRIVERS.LBR"), kEntries);
  std::filesystem::create_directory(at("r200"));
  writeFileBytes(at("answers"),
                 answerLines({"r200", "drivers", "nul", "y", "y", "n", "n"}));
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "over the first run's files" : "new files");
    const std::map<std::string, long> calls = countCalls(dir());
    ASSERT_FALSE(calls.empty());
    constexpr long kFiles = 2 * kEntries;
    EXPECT_EQ(countOf(calls, "pwritev") + countOf(calls, "pwrite64"), kFiles);
    // The directory's block, the bodies' block, the loader's own.
    EXPECT_LE(countOf(calls, "pread64"), 12);
    EXPECT_GE(countOf(calls, "openat"), kFiles);
    EXPECT_LE(countOf(calls, "openat"), kFiles + 30);
    // At most one stat of the target directory per file (its time, asked
    // for once per clock tick); an existing file's own stat, which tells
    // whether it is the library and how long it was.
    const long stats = countOf(calls, "newfstatat") + countOf(calls, "fstat");
    EXPECT_GE(stats, again ? kFiles : 0);
    EXPECT_LE(stats, (again ? 2 * kFiles : kFiles) + 30);
    // The same files again, as long as before: nothing to cut.
    EXPECT_EQ(countOf(calls, "ftruncate"), 0);
    // Per entry, new files: 6 calls; existing ones: the two files' stats.
    EXPECT_LT(totalOf(calls), kEntries * (again ? 8 : 6) + 500);
  }
}

}  // namespace
}  // namespace drvlib::testkit
