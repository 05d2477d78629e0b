// The cost in system calls of a short call, drvlib -l of a small library:
// the C++ runtime is part of the program (no shared library of its own to
// find, map and relocate), and a call that writes no file by a temporary
// name installs no handler to remove one. Counted with strace when the host
// has it.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_drvlib.hpp"
#include "support/syscall_counts.hpp"

namespace drvlib::testkit {
namespace {

class StartSyscallCount : public DrvlibTest {};

TEST_F(StartSyscallCount, AShortListingLoadsLittleAndHandlesOnlyItsSignals) {
  skipUnlessCountable();
  if (IsSkipped()) return;
  writeSmallDriversLibrary(at("SIX.LBR"), 6);
  writeFileBytes(at("answers"), "");
  const std::map<std::string, long> calls = countCalls(dir(), "-l SIX.LBR");
  ASSERT_FALSE(calls.empty());
  ASSERT_EQ(fileBytes(at("transcript"))->substr(0, 5), "  6  ");
  // The break and termination signals (asked first whether ignored), the
  // courier's wake signal, SIGXFSZ and SIGPIPE; none of the fatal signals.
  EXPECT_LE(countOf(calls, "rt_sigaction"), 12);
  if (DRVLIB_CXX_RUNTIME_LINKED_IN == 0) return;
  // The C library and the loader's cache: one shared library opened.
  EXPECT_LE(countOf(calls, "mmap"), 12);
  EXPECT_LE(countOf(calls, "openat"), 4);
  EXPECT_LT(totalOf(calls), 100);
}

}  // namespace
}  // namespace drvlib::testkit
