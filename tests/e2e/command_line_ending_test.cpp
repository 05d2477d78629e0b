// How the command line's run ends when a signal breaks it off: every
// output is closed, the long listing on standard output too, a failure met
// while the files close is reported as at any other time, and a run whose
// last lines a signal kept from being written is no complete run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/shell_child.hpp"

namespace drvlib::testkit {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool stuckWriting(pid_t pid) {
  return blockedInSyscall(pid, {SYS_write, SYS_writev, SYS_pwrite64});
}

// A FIFO held open at both ends by the test and filled up: whatever opens
// it for writing then blocks in its first write, as nobody reads.
class FullFifo {
 public:
  explicit FullFifo(const fs::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    filler_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string junk(4096, 'j');
    while (filler_ >= 0 && ::write(filler_, junk.data(), junk.size()) > 0) {
    }
  }
  ~FullFifo() {
    if (reader_ >= 0) ::close(reader_);
    if (filler_ >= 0) ::close(filler_);
  }
  FullFifo(const FullFifo&) = delete;
  FullFifo& operator=(const FullFifo&) = delete;
  bool ready() const { return reader_ >= 0 && filler_ >= 0; }
  // Reads `size` bytes of the filling out, so that a write of up to that
  // many goes in.
  void makeRoom(std::size_t size) const {
    std::string room(size, '\0');
    while (size > 0) {
      const ssize_t got = ::read(reader_, room.data(), size);
      if (got <= 0) return;
      size -= static_cast<std::size_t>(got);
    }
  }

 private:
  int reader_ = -1;
  int filler_ = -1;
};

// Standard error as a FIFO the test holds open for reading: a pipe, which a
// file-size limit does not reach.
class ErrorPipe {
 public:
  explicit ErrorPipe(const fs::path& path) {
    if (::mkfifo(path.c_str(), 0600) == 0) {
      reader_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  ~ErrorPipe() {
    if (reader_ >= 0) ::close(reader_);
  }
  ErrorPipe(const ErrorPipe&) = delete;
  ErrorPipe& operator=(const ErrorPipe&) = delete;
  bool ready() const { return reader_ >= 0; }
  // What the run wrote there, once it has ended.
  std::string text() const {
    std::string said(4096, '\0');
    const ssize_t got = ::read(reader_, said.data(), said.size());
    said.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return said;
  }

 private:
  int reader_ = -1;
};

class CommandLineEnding : public DrvlibTest {
 protected:
  // Starts `command`, waits until the run is stuck in a write, signals it
  // and gives its exit status.
  std::optional<int> signalWhenStuck(const std::string& command, int signal) {
    ShellChild child(dir(), command);
    if (!waitFor([&] { return stuckWriting(child.pid()); })) {
      ADD_FAILURE() << "the run did not block";
      return std::nullopt;
    }
    ::kill(child.pid(), signal);
    return child.waitForExit(5s);
  }
  static std::string drvlib() {
    return "exec '" + std::string(DRVLIB_BINARY) + "'";
  }
};

TEST_F(CommandLineEnding, ASignalThatKeepsTheListingsLastLinesOutIsABreak) {
  // The run is done, but the listing, still in its buffer, cannot be
  // written out at the closing: its FIFO is full and nobody reads.
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  FullFifo fifo(at("OUT.LST"));
  ASSERT_TRUE(fifo.ready());
  const std::optional<int> status =
      signalWhenStuck(drvlib() + " -l -o OUT.LST LIB.LBR 2> errors", SIGTERM);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_EQ(*status, 130);
  // What could not be written is no failure of its own.
  EXPECT_EQ(fileBytes(at("errors")), "");
}

TEST_F(CommandLineEnding, AFailureWhileClosingAfterABreakIsReported) {
  // The bytes go to a full FIFO (-p): the run blocks in the first driver's
  // write while the listing file holds its count line in its buffer. After
  // the break that line meets a file-size limit of 0 at the closing.
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  FullFifo fifo(at("BYTES"));
  ErrorPipe errors(at("ERRORS"));
  ASSERT_TRUE(fifo.ready() && errors.ready());
  const std::optional<int> status = signalWhenStuck(
      "ulimit -f 0 && " + drvlib() + " -p -o REP.LST LIB.LBR > BYTES 2> ERRORS",
      SIGINT);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_EQ(*status, 130);
  EXPECT_EQ(errors.text(), "drvlib: REP.LST: File too large\n");
  EXPECT_EQ(fileBytes(at("REP.LST")), "");
}

TEST_F(CommandLineEnding, AReportWhileClosingGoesOutWhenABreakGivesUpALine) {
  // -p: the bytes FIFO has room for the first driver alone, so the run
  // blocks in the second's write, the comma-delimited listing (a second
  // full FIFO) holding the first entry's line. After the break the
  // listing meets a file-size limit of 0 at the closing; its report first
  // writes that line out, the break gives the write up, and the report,
  // the closing and the end go on.
  LibraryBuilder builder;
  for (const char* name : {"EPSON", "HP"}) {
    builder.entry(
        {.name = name, .bodyOffset = 4 + 80 * 2, .driverLength = 64 + 3000});
  }
  builder.body(std::string(3000, 'b'));
  builder.writeTo(at("LIB.LBR"));
  FullFifo bytes(at("BYTES"));
  FullFifo comma(at("COMMA"));
  ErrorPipe errors(at("ERRORS"));
  ASSERT_TRUE(bytes.ready() && comma.ready() && errors.ready());
  bytes.makeRoom(4096);
  const std::optional<int> status =
      signalWhenStuck("ulimit -f 0 && " + drvlib() +
                          " -p -o REP.LST --comma=COMMA LIB.LBR > BYTES "
                          "2> ERRORS",
                      SIGINT);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_EQ(*status, 130);
  EXPECT_EQ(errors.text(), "drvlib: REP.LST: File too large\n");
}

TEST_F(CommandLineEnding, AReportGoesOutWhenABreakGivesUpStandardOutput) {
  // The listing file meets a file-size limit of 0 at its first block; its
  // report first writes out the comma-delimited lines on standard output,
  // a full FIFO. The break that gives them up lets the report out.
  LibraryBuilder builder;
  for (int i = 0; i < 20; ++i) {
    builder.entry({.name = "N" + std::to_string(i),
                   .shortText = "short text",
                   .longText = "long text"});
  }
  builder.writeTo(at("LIB.LBR"));
  FullFifo fifo(at("LINES"));
  ErrorPipe errors(at("ERRORS"));
  ASSERT_TRUE(fifo.ready() && errors.ready());
  const std::optional<int> status =
      signalWhenStuck("ulimit -f 0 && " + drvlib() +
                          " -l -o REP.LST --comma=- LIB.LBR > LINES 2> ERRORS",
                      SIGTERM);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_EQ(*status, 130);
  EXPECT_EQ(errors.text(), "drvlib: REP.LST: File too large\n");
}

TEST_F(CommandLineEnding, ABreakWhileTheBytesAreStuckEndsTheRun) {
  // -p: the first driver's bytes cannot be written out, as nobody reads;
  // the write given up ends the run as the break, not the driver alone.
  LibraryBuilder builder;
  for (const char* name : {"EPSON", "HP", "IBM"}) {
    builder.entry(
        {.name = name, .bodyOffset = 4 + 80 * 3, .driverLength = 64 + 1000});
  }
  builder.body(std::string(1000, 'b'));
  builder.writeTo(at("LIB.LBR"));
  FullFifo fifo(at("BYTES"));
  ASSERT_TRUE(fifo.ready());
  const std::optional<int> status =
      signalWhenStuck(drvlib() + " -p LIB.LBR > BYTES 2> errors", SIGINT);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_EQ(*status, 130);
  EXPECT_EQ(fileBytes(at("errors")), "");
}

TEST_F(CommandLineEnding, ABreakKeepsTheWholeLongListing) {
  // -l -v shows its table before the walk; the walk then blocks writing
  // the comma-delimited listing to a full FIFO. A break there leaves the
  // table whole on standard output, though it never filled a block.
  LibraryBuilder builder;
  for (int i = 0; i < 200; ++i) {
    builder.entry({.name = "N" + std::to_string(i), .shortText = "short"});
  }
  builder.writeTo(at("LIB.LBR"));
  const RunResult table = cli({"-l", "-v", "LIB.LBR"});
  ASSERT_EQ(table.exitStatus, 0);
  FullFifo fifo(at("REP.DTA"));
  ASSERT_TRUE(fifo.ready());
  const std::optional<int> status = signalWhenStuck(
      drvlib() + " -l -v --comma=REP.DTA LIB.LBR > shown 2> errors", SIGINT);
  ASSERT_TRUE(status) << "the run did not end";
  EXPECT_EQ(*status, 130);
  EXPECT_EQ(fileBytes(at("shown")), table.output);
  EXPECT_EQ(fileBytes(at("errors")), "");
}

}  // namespace
}  // namespace drvlib::testkit
