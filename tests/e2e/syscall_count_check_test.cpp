// The cost in system calls of -t and -j over many libraries when nothing
// can be one of them (no file is made, and neither standard stream is a
// regular file): each library is opened, asked about and read once, at its
// turn, and not looked at by name at the start of the call; the libraries
// done with are closed a few dozen in one call, all of them before the last
// lines go out. A FIFO named twice among them is still let in once. Counted
// with strace when the host has it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/run_drvlib.hpp"
#include "support/syscall_counts.hpp"

namespace drvlib::testkit {
namespace {

class CheckSyscallCount : public DrvlibTest {
 protected:
  // Runs `script` with sh in the test's directory, the built program as $D;
  // its exit status.
  int shell(const std::string& script) const {
    const std::string command = "cd '" + dir().string() + "' && D='" +
                                DRVLIB_BINARY + "' && export D && { " + script +
                                "\n} 2>/dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  long lines(const char* name) const {
    const std::string text = fileBytes(at(name)).value_or("");
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
  }
};

TEST_F(CheckSyscallCount, EachLibraryOpenedAskedAboutAndReadOnceAtItsTurn) {
  skipUnlessCountable();
  if (IsSkipped()) return;
  constexpr long kLibraries = 400;
  for (long i = 0; i < kLibraries; ++i) {
    writeSmallDriversLibrary(at("L" + std::to_string(1000 + i) + ".LBR"), 2);
  }
  for (const std::string option : {"-t", "-j"}) {
    SCOPED_TRACE(option);
    ASSERT_EQ(shell("setsid strace -f -c -o strace.txt \"$D\" " + option +
                    " L*.LBR < /dev/null | cat > verdicts"),
              0);
    const std::map<std::string, long> calls =
        callsByName(fileBytes(at("strace.txt")).value_or(""));
    ASSERT_FALSE(calls.empty());
    // A verdict per library, and the line that sums them up.
    if (option == "-t") {
      EXPECT_EQ(lines("verdicts"), kLibraries + 1);
    }
    EXPECT_LE(countOf(calls, "openat"), kLibraries + 10);
    // One stat of each library; the few kept open from the start are asked
    // about again at their turn, as they may have changed since.
    const long stats = countOf(calls, "newfstatat") + countOf(calls, "fstat") +
                       countOf(calls, "statx");
    EXPECT_LE(stats, kLibraries + 50);
    EXPECT_LE(countOf(calls, "pread64") + countOf(calls, "read"),
              kLibraries + 20);
    // Nothing waits for the close of a library read whole: a few dozen of
    // them are closed in one call, where the kernel has one (a range past
    // every descriptor closes nothing).
    if (::close_range(~0U - 1, ~0U - 1, 0) == 0) {
      EXPECT_LE(countOf(calls, "close") + countOf(calls, "close_range"),
                kLibraries / 8);
      EXPECT_LT(totalOf(calls), 7 * kLibraries / 2 + 200);
    }
    EXPECT_LT(totalOf(calls), 4 * kLibraries + 200);
  }
}

TEST_F(CheckSyscallCount, EveryLibraryIsClosedBeforeTheLastLinesGoOut) {
  skipUnlessCountable();
  if (IsSkipped()) return;
  constexpr long kLibraries = 100;
  for (long i = 0; i < kLibraries; ++i) {
    writeSmallDriversLibrary(at("L" + std::to_string(1000 + i) + ".LBR"), 2);
  }
  ASSERT_EQ(shell("setsid strace -f -e trace=openat,close,close_range,write "
                  "-o trace.txt \"$D\" -t L*.LBR < /dev/null | cat > verdicts"),
            0);
  ASSERT_EQ(lines("verdicts"), kLibraries + 1);
  // The verdicts go out in one write at the end: by then no descriptor of
  // a library is still open.
  std::set<int> open;
  bool written = false;
  std::istringstream trace(fileBytes(at("trace.txt")).value_or(""));
  for (std::string line; std::getline(trace, line);) {
    const std::size_t call = line.find_first_not_of("0123456789 ");
    if (call == std::string::npos) continue;
    const std::string rest = line.substr(call);
    const std::size_t result = rest.rfind(" = ");
    int first = 0;
    int last = 0;
    if (rest.rfind("openat(", 0) == 0 &&
        rest.find(".LBR\"") != std::string::npos &&
        result != std::string::npos) {
      const int fd = std::atoi(rest.c_str() + result + 3);
      if (fd >= 0) open.insert(fd);
    } else if (std::sscanf(rest.c_str(), "close_range(%d, %d,", &first,
                           &last) == 2) {
      open.erase(open.lower_bound(first), open.upper_bound(last));
    } else if (std::sscanf(rest.c_str(), "close(%d)", &first) == 1) {
      open.erase(first);
    } else if (rest.rfind("write(1,", 0) == 0) {
      written = true;
      EXPECT_TRUE(open.empty()) << open.size() << " still open: " << rest;
      break;
    }
  }
  EXPECT_TRUE(written);
}

TEST_F(CheckSyscallCount, AFifoNamedTwiceAfterTheHeldLibrariesIsLetInOnce) {
  constexpr long kBefore = 40;
  for (long i = 0; i < kBefore; ++i) {
    writeSmallDriversLibrary(at("L" + std::to_string(1000 + i) + ".LBR"), 2);
  }
  writeSmallDriversLibrary(at("R.LBR"), 3);
  ASSERT_EQ(::mkfifo(at("PIPE.LBR").c_str(), 0600), 0);
  EXPECT_EQ(shell("cat R.LBR > PIPE.LBR & writer=$!; \"$D\" -t L*.LBR "
                  "PIPE.LBR PIPE.LBR < /dev/null | cat > verdicts; "
                  "wait $writer"),
            0);
  // The two verdicts of the FIFO come last, before the sum.
  ASSERT_EQ(lines("verdicts"), kBefore + 3);
  std::string text = *fileBytes(at("verdicts"));
  text.erase(text.rfind('\n', text.size() - 2) + 1);
  const std::size_t last = text.rfind('\n', text.size() - 2) + 1;
  const std::size_t second = text.rfind('\n', last - 2) + 1;
  const std::string lastLine = text.substr(last);
  EXPECT_EQ(text.substr(second, last - second), lastLine);
  EXPECT_EQ(lastLine.rfind("PIPE.LBR", 0), 0U) << lastLine;
  EXPECT_NE(lastLine.find('3'), std::string::npos) << lastLine;
}

}  // namespace
}  // namespace drvlib::testkit
