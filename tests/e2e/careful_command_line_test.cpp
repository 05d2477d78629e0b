// The command line as careful as an archiver, where POSIX has more to say:
// the conventions of the shell, and a reader that goes away. The cases every
// host shares are in tests/whole/.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

class CarefulCommandLine : public DrvlibTest {};

TEST_F(CarefulCommandLine, ShellConventions) {
  // -h is --help; a full standard output is a write error.
  const RunResult help = cli({"-h"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output, cli({"--help"}).output);
  EXPECT_NE(help.output.find("jq -s"), std::string::npos);
  EXPECT_NE(help.output.find("--comma=- writes it to standard output"),
            std::string::npos);
  for (const char* option : {"--help", "--version"}) {
    const testkit::ChildOutcome full = testkit::runInChild([&](int report) {
      const int fd = ::open("/dev/full", O_WRONLY);
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) return 126;
      if (::dup2(report, STDERR_FILENO) < 0) return 126;
      char* const argv[] = {const_cast<char*>(DRVLIB_BINARY),
                            const_cast<char*>(option), nullptr};
      ::execv(DRVLIB_BINARY, argv);
      return 127;
    });
    EXPECT_EQ(full.status, 1) << option;
    EXPECT_EQ(full.report, "drvlib: write error: No space left on device\n");
  }

  // Standard output is written out before each report.
  epsonAndHplj().writeTo(at("A.LBR"));
  const std::string directory = dir().string();
  const testkit::ChildOutcome ordered = testkit::runInChild([&](int) {
    if (::chdir(directory.c_str()) != 0) return 126;
    const int fd = ::open("log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 ||
        ::dup2(fd, STDERR_FILENO) < 0) {
      return 126;
    }
    char* const argv[] = {const_cast<char*>(DRVLIB_BINARY),
                          const_cast<char*>("A.LBR"),
                          const_cast<char*>("missing.lbr"), nullptr};
    ::execv(DRVLIB_BINARY, argv);
    return 127;
  });
  EXPECT_EQ(ordered.status, 1);
  EXPECT_EQ(fileBytes(at("log")),
            cli({"A.LBR"}).output +
                "drvlib: missing.lbr: No such file or directory\n");
}

TEST_F(CarefulCommandLine, AReaderThatGoesAwayEndsDrvlibBySigpipe) {
  LibraryBuilder builder;
  for (int i = 0; i < 3000; ++i) {
    builder.entry({.name = "N" + std::to_string(i),
                   .bodyOffset = 4 + 80 * 3000,
                   .longText = std::string(39, 'x')});
  }
  builder.writeTo(at("BIG.LBR"));
  const std::string directory = dir().string();
  for (const bool ignored : {false, true}) {
    const testkit::ChildOutcome outcome = testkit::runInChild([&](int report) {
      if (::chdir(directory.c_str()) != 0) return 126;
      int ends[2];
      if (::pipe(ends) != 0) return 126;
      ::close(ends[0]);  // the reader is gone
      if (::dup2(ends[1], STDOUT_FILENO) < 0) return 126;
      if (::dup2(report, STDERR_FILENO) < 0) return 126;
      ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
      char* const argv[] = {const_cast<char*>(DRVLIB_BINARY),
                            const_cast<char*>("-l"),
                            const_cast<char*>("BIG.LBR"), nullptr};
      ::execv(DRVLIB_BINARY, argv);
      return 127;
    });
    if (!ignored) {
      // As cat ends: by the signal, with no message.
      EXPECT_EQ(outcome.status, 128 + SIGPIPE);
      EXPECT_EQ(outcome.report, "");
    } else {
      // A shell that ignores SIGPIPE gets the write error.
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.report, "drvlib: standard output: Broken pipe\n");
    }
  }
}

}  // namespace
}  // namespace drvlib::testkit
