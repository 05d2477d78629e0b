// How standard output of the command line is written: a terminal gets each
// line as it is made; anything else, a character device that no one reads
// as it comes (/dev/null) included, gets its lines in blocks. Counted with
// strace when the host has it.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/sanitizers.hpp"

namespace drvlib::testkit {
namespace {

class StandardOutputPace : public DrvlibTest {
 protected:
  static constexpr int kLibraries = 40;
  std::string trace_;  // strace's lines of the last run

  void SetUp() override {
    DrvlibTest::SetUp();
    if (kAnySanitizer) {
      GTEST_SKIP() << "a sanitizer's runtime makes system calls of its own";
    }
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    for (int i = 0; i < kLibraries; ++i) {
      epsonAndHplj().writeTo(at("L" + std::to_string(i) + ".LBR"));
    }
  }

  // The writes to standard output of `drvlib -t L0.LBR ...` with standard
  // output on `path`.
  int writesOfCheck(const std::string& path) {
    std::string command = "cd '" + dir().string() +
                          "' && strace -e trace=write -o writes.txt '" +
                          DRVLIB_BINARY + "' -t";
    for (int i = 0; i < kLibraries; ++i) {
      command += " L" + std::to_string(i) + ".LBR";
    }
    command += " > '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string trace = fileBytes(at("writes.txt")).value_or("");
    trace_ = trace;
    std::istringstream lines(trace);
    int writes = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("write(1,", 0) == 0) ++writes;
    }
    return writes;
  }
};

TEST_F(StandardOutputPace, ADeviceNoOneWatchesTakesBlocks) {
  EXPECT_EQ(writesOfCheck("/dev/null"), 1) << trace_;
}

TEST_F(StandardOutputPace, ATerminalSeesEachLineAtOnce) {
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  // Read what arrives, so that the terminal never fills.
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::close(terminal);
    char bytes[4096];
    while (::read(controller, bytes, sizeof bytes) > 0) {
    }
    ::_exit(0);
  }
  ::close(controller);
  // Each verdict, then the sum.
  EXPECT_EQ(writesOfCheck(::ttyname(terminal)), kLibraries + 1) << trace_;
  ::close(terminal);
  waitForChild(reader);
}

}  // namespace
}  // namespace drvlib::testkit
