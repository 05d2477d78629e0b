/*
 * Runs the built program under strace and turns the summary it leaves into a map from call name to
 * count, which totalOf and countOf then query. The directory must already hold the file answers,
 * since the shell redirects standard input from it. A library of any number of small entries can
 * be generated as the program's input.
 */
#include "support/syscall_counts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/sanitizers.hpp"

namespace drvlib::testkit {

std::map<std::string, long> callsByName(const std::string& summary) {
  std::map<std::string, long> calls;
  std::istringstream lines(summary);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double percent = 0, seconds = 0;
    long usecs = 0, count = 0;
    std::string rest, name;
    // The heading and the dashed rules do not start with four numbers, so they are passed over.
    if (!(fields >> percent >> seconds >> usecs >> count)) continue;
    std::getline(fields, rest);
    std::istringstream tail(rest);
    std::string word;
    while (tail >> word) name = word;  // the errors column may be empty
    // A row "25.00 0.000010 5 2 1 openat" stores 2 under openat; the 1 before the name is
    // overwritten as word moves on.
    calls[name] = count;
  }
  return calls;
}

// GTEST_SKIP returns from this function only, so a test body that calls it must check IsSkipped()
// before going on.
void skipUnlessCountable() {
  if (kAnySanitizer) {
    GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own";
  }
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or may not trace here";
  }
}

std::map<std::string, long> countCalls(const std::filesystem::path& dir,
                                       const std::string& arguments) {
  const std::string command =
      "cd '" + dir.string() + "' && setsid strace -f -c -o strace.txt '" +
      DRVLIB_BINARY + "' " + arguments + " < answers > transcript 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // A summary that cannot be read becomes an empty map, for which countOf gives 0.
  return callsByName(fileBytes(dir / "strace.txt").value_or(""));
}

void writeSmallDriversLibrary(const std::filesystem::path& file, long entries) {
  LibraryBuilder builder;
  std::string bodies;
  for (long i = 0; i < entries; ++i) {
    // The offset is taken before this body is appended: with 3 entries the bodies start at 4 + 80
    // * 3 = 244, then 274 and 304.
    builder.entry({.name = "D" + std::to_string(i),
                   .bodyOffset = static_cast<std::int32_t>(
                       4 + 80 * entries + static_cast<long>(bodies.size())),
                   .driverLength = 64 + 30});
    bodies += std::string(30, static_cast<char>('a' + i % 26));
  }
  builder.body(bodies);
  builder.writeTo(file);
}

long totalOf(const std::map<std::string, long>& calls) {
  long total = 0;
  for (const auto& [name, count] : calls) {
    // The summary's own total row is in the map too and would double the sum.
    if (name != "total") total += count;
  }
  return total;
}

long countOf(const std::map<std::string, long>& calls, const char* name) {
  const auto it = calls.find(name);
  return it == calls.end() ? 0 : it->second;
}

}  // namespace drvlib::testkit
