// The cost of a run in system calls: one positioned read per directory
// entry and one write per 512 bytes of a listing file, and nothing per
// character of the text cleaning, which makes a break check before every
// character. Counted with strace when the host has it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::e2e {
namespace {

class SyscallCount : public DrvlibTest {};

// Calls of each kind in a `strace -f -c` summary.
std::map<std::string, long> callsByName(const std::string& summary) {
  std::map<std::string, long> calls;
  std::istringstream lines(summary);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double percent = 0, seconds = 0;
    long usecs = 0, count = 0;
    std::string rest, name;
    if (!(fields >> percent >> seconds >> usecs >> count)) continue;
    std::getline(fields, rest);
    std::istringstream tail(rest);
    std::string word;
    while (tail >> word) name = word;  // the errors column may be empty
    calls[name] = count;
  }
  return calls;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(SyscallCount, OneReadPerEntryAndOneWritePerListingBlock) {
  if (kSanitized) {
    GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own";
  }
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or may not trace here";
  }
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
  const std::string command = "cd '" + dir().string() +
                              "' && setsid strace -f -c -o strace.txt '" +
                              DRVLIB_BINARY +
                              "' < answers > transcript 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::map<std::string, long> calls =
      callsByName(fileBytes(at("strace.txt")).value_or(""));
  ASSERT_FALSE(calls.empty()) << fileBytes(at("strace.txt")).value_or("");

  const std::size_t listingSize = fileBytes(at("REP.LST")).value_or("").size();
  const long blocks = static_cast<long>((listingSize + 511) / 512);
  // The header and each entry; the loader reads a few of its own.
  EXPECT_GE(calls.at("pread64"), kEntries + 1);
  EXPECT_LE(calls.at("pread64"), kEntries + 1 + 8);
  // Each question, answer line and line end on standard output, then the
  // listing's blocks.
  EXPECT_EQ(calls.at("write"), 7 * 3 + blocks)
      << "listing of " << listingSize << " bytes";
  long total = 0;
  for (const auto& [name, count] : calls) {
    if (name != "total") total += count;
  }
  // Start-up, the dialogue and the end of the run take a fixed number; the
  // entries' 3000 x 64 cleaned characters take none.
  EXPECT_LT(total, kEntries + blocks + 300);
}

}  // namespace
}  // namespace drvlib::e2e
