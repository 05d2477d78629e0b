// The unnamed files that the command line makes ahead in DIR, on a thread
// of their own: within a low descriptor limit every file and listing is
// still written; a refused opening is reported at the file it was made
// for, as a run that opened each file in its turn reports it; and a break
// ends the thread before the process ends, leaving nothing in DIR but
// whole files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/whole_files_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/sanitizers.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

// `count` entries PREFIX0, PREFIX1, ... each with a body of its own.
std::string namedDrivers(const std::string& prefix, int count) {
  LibraryBuilder builder;
  const std::int32_t bodies = 4 + 80 * count;
  std::string body;
  for (int i = 0; i < count; ++i) {
    const int size = 20 + i % 50;
    builder.entry(
        {.name = prefix + std::to_string(i),
         .bodyOffset = bodies + static_cast<std::int32_t>(body.size()),
         .driverLength = static_cast<std::uint16_t>(64 + size)});
    body.append(static_cast<std::size_t>(size),
                static_cast<char>('a' + i % 26));
  }
  builder.body(body);
  return builder.bytes();
}

class UnnamedAhead : public WholeFiles {
 protected:
  void SetUp() override {
    WholeFiles::SetUp();
    const int probe = ::open(dir().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files in the test's directory";
    ::close(probe);
  }

  // Every file below `sub`, by its name, with its bytes.
  std::map<std::string, std::string> filesIn(const std::string& sub) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(at(sub))) {
      files[entry.path().filename().string()] =
          fileBytes(entry.path()).value_or("?");
    }
    return files;
  }

  void skipUnlessTraceable() {
    if (kAddressSanitizer) {
      GTEST_SKIP() << "the leak checker ends a traced process with a failure";
    }
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace is not installed or may not trace here";
    }
  }
};

TEST_F(UnnamedAhead, ALowDescriptorLimitStillWritesEveryFileAndListing) {
  std::string libraries;
  for (const char* name : {"A", "B", "C"}) {
    put(std::string(name) + ".LBR", namedDrivers(name, 300));
    libraries += std::string(" ") + name + ".LBR";
  }
  const std::string outputs = " -x -c -o L.TXT --comma=C.TXT --debug=D.TXT ";
  ASSERT_EQ(shell("\"$D\"" + outputs + "-d ref" + libraries).status, 0);
  const auto expected = filesIn("ref");
  ASSERT_EQ(expected.size(), 3U * 300 * 2);
  const std::string listings[] = {"L.TXT", "C.TXT", "D.TXT"};
  std::map<std::string, std::string> expectedListings;
  for (const std::string& listing : listings) {
    expectedListings[listing] = get(listing);
  }
  // 16: a few more than this call needs at all; 48 to 80 leave room for no
  // stock, then for a shallow one, then for a deeper one.
  for (const int limit : {16, 24, 48, 52, 56, 80}) {
    SCOPED_TRACE(limit);
    fs::remove_all(at("out"));
    for (const std::string& listing : listings) fs::remove(at(listing));
    const ShellResult result =
        shell("ulimit -n " + std::to_string(limit) + "; \"$D\"" + outputs +
              "-d out" + libraries);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errorOutput, "");
    EXPECT_TRUE(filesIn("out") == expected);
    for (const std::string& listing : listings) {
      // The target column names DIR as given.
      std::string shown = expectedListings[listing];
      shown = std::regex_replace(shown, std::regex("ref"), "out");
      EXPECT_TRUE(get(listing) == shown) << listing;
    }
  }
}

TEST_F(UnnamedAhead, ARefusedOpeningIsReportedAtTheFileItWasMadeFor) {
  skipUnlessTraceable();
  if (IsSkipped()) return;
  put("R.LBR", namedDrivers("N", 40));
  // The thread that makes the unnamed files does nothing else: strace's
  // count of its own openings refuses the 20th, the one for the 20th file
  // (N9.COD, after N0.DVR, N0.COD ... N9.DVR). The run's own thread opens
  // far fewer than 20 files.
  for (const char* error : {"EMFILE", "ENOSPC", "EDQUOT"}) {
    SCOPED_TRACE(error);
    fs::remove_all(at("out"));
    const ShellResult result =
        shell(std::string("strace -f -o /dev/null -e inject=openat:error=") +
              error + ":when=20 \"$D\" -x -c -q -d out R.LBR");
    const std::map<std::string, std::string> texts = {
        {"EMFILE", "Too many open files"},
        {"ENOSPC", "No space left on device"},
        {"EDQUOT", "Disk quota exceeded"}};
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errorOutput,
              "drvlib: out/N9.COD: " + texts.at(error) + "\n");
    const auto files = filesIn("out");
    // Every file before it, whole; none after it, nothing left behind.
    EXPECT_EQ(files.size(), 19U);
    EXPECT_EQ(files.count("N9.DVR"), 1U);
    EXPECT_EQ(files.count("N9.COD"), 0U);
    EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
  }
}

TEST_F(UnnamedAhead, ABreakEndsTheThreadBeforeTheProcessAndLeavesWholeFiles) {
  skipUnlessTraceable();
  if (IsSkipped()) return;
  put("R.LBR", namedDrivers("N", 400));
  ASSERT_EQ(shell("\"$D\" -x -c -q -d ref R.LBR").status, 0);
  const auto whole = filesIn("ref");
  // The run is held at its first link, the stock's thread making files
  // ahead by then; a break is asked for, and the run is let go: it ends at
  // its next step. (A job the shell starts in the background would ignore
  // SIGINT.)
  const ShellResult result = shell(
      "env --default-signal=INT setsid strace -f -o trace "
      "-e inject=linkat:delay_enter=2s:when=1 "
      "\"$D\" -x -c -q -d out R.LBR 2> errors & tracer=$!; n=0; "
      "until run=$(pgrep -P $tracer) && grep -q '^" +
      std::to_string(SYS_linkat) +
      " ' /proc/$run/syscall 2>/dev/null || [ $n -ge 2000 ]; "
      "do sleep 0.01; n=$((n+1)); done; kill -INT $run; wait $tracer");
  EXPECT_EQ(result.status, 130);
  const auto files = filesIn("out");
  EXPECT_LT(files.size(), whole.size());
  for (const auto& [name, bytes] : files) EXPECT_EQ(bytes, whole.at(name));
  EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
  // The thread that made the unnamed files has ended before the process
  // ends.
  const std::string trace = fileBytes(at("trace")).value_or("");
  std::set<std::string> making;
  std::set<std::string> ended;
  bool processEnded = false;
  std::istringstream lines(trace);
  // strace pads a short process number with blanks to its column.
  const std::regex unnamed("^(\\d+) +openat\\(.*O_TMPFILE");
  const std::regex exited("^(\\d+) +\\+\\+\\+ exited");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, unnamed)) {
      making.insert(match[1]);
    } else if (std::regex_search(line, match, exited)) {
      if (!processEnded) ended.insert(match[1]);
    } else if (line.find(" exit_group(") != std::string::npos) {
      processEnded = true;
    }
  }
  EXPECT_TRUE(processEnded);
  ASSERT_EQ(making.size(), 1U);
  EXPECT_EQ(ended.count(*making.begin()), 1U);
}

}  // namespace
}  // namespace drvlib::testkit
