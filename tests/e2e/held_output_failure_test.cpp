// Standard output held in blocks meets its failure when the lines held are
// written out before a report on standard error: that failure is reported
// right after the report, and the libraries after it are left, as when a
// write of a line meets it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/host_errors.hpp"
#include "support/child_process.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

class HeldOutputFailure : public DrvlibTest {
 protected:
  // drvlib -t A.LBR BAD.LBR A.LBR with standard output on `output` (opened
  // for writing in the run's directory, under a file-size limit of
  // nothing when `limited`); what it says on standard error.
  ChildOutcome check(const char* output, bool limited) {
    epsonAndHplj().writeTo(at("A.LBR"));
    put("BAD.LBR", "XX");
    const std::string directory = dir().string();
    return runInChild([&](int report) {
      if (::chdir(directory.c_str()) != 0) return 126;
      const int fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 ||
          ::dup2(report, STDERR_FILENO) < 0) {
        return 126;
      }
      const rlimit nothing{0, 0};
      if (limited && (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
                      ::setrlimit(RLIMIT_FSIZE, &nothing) != 0)) {
        return 126;
      }
      char* const argv[] = {
          const_cast<char*>(DRVLIB_BINARY), const_cast<char*>("-t"),
          const_cast<char*>("A.LBR"),       const_cast<char*>("BAD.LBR"),
          const_cast<char*>("A.LBR"),       nullptr};
      ::execv(DRVLIB_BINARY, argv);
      return 127;
    });
  }
};

constexpr const char* kBadReport =
    "drvlib: BAD.LBR: not a driver library, or cut short: the file of 2 "
    "bytes is shorter than its 4-byte header\n";

TEST_F(HeldOutputFailure, AFileThatTakesNothingIsReportedAfterTheReport) {
  const ChildOutcome outcome = check("out", true);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.report, std::string(kBadReport) +
                                "drvlib: standard output: " +
                                files::hostErrorText(EFBIG) + "\n");
  EXPECT_EQ(fileBytes(at("out")).value_or("?"), "");
}

TEST_F(HeldOutputFailure, AFullDeviceIsReportedAfterTheReport) {
  const ChildOutcome outcome = check("/dev/full", false);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.report, std::string(kBadReport) +
                                "drvlib: standard output: " +
                                files::hostErrorText(ENOSPC) + "\n");
}

}  // namespace
}  // namespace drvlib::testkit
