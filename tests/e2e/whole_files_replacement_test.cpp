// The command line's driver and code-tail files under POSIX's signals and
// links: a file appears only whole (written aside and renamed), a link in
// DIR is replaced and never followed, a replaced file keeps its mode, and an
// inherited ignore of a signal is kept. Concurrent runs and -n against a
// file made during the run are cases of every host (tests/whole/).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/whole_files_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

// The names in `dir`.
std::size_t entriesIn(const fs::path& dir) {
  std::size_t count = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator();
       ++it) {
    ++count;
  }
  return count;
}

// The child `pid` has ended; it is left to be waited for.
bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// --- 4. Driver and code-tail files replace atomically ------------------------

TEST_F(WholeFiles, ASignalLeavesEveryFileOldOrWholeAndNoTemporaryFile) {
  constexpr int kEntries = 3000;
  constexpr int kBody = 2000;
  put("NEW.LBR", manyDrivers(kEntries, kBody, 'n'));
  fs::create_directory(at("out"));
  std::mt19937 random(20);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < kEntries; i += 7) {
      put("out/N" + std::to_string(i) + ".DVR", "old");
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir().c_str()) != 0) ::_exit(126);
      for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::signal(signal, SIG_DFL);
      }
      ::execl(DRVLIB_BINARY, "drvlib", "-q", "-x", "-d", "out", "NEW.LBR",
              nullptr);
      ::_exit(127);
    }
    // A break, the termination signals, and one that ends the process at
    // once.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    // Each round's signal comes at its own point of the unpacking: once
    // that many files more stand in the directory, or the run has ended.
    const std::size_t point = entriesIn(at("out")) + 1 + random() % 1500;
    while (entriesIn(at("out")) < point && !hasEnded(pid)) {
      std::this_thread::yield();
    }
    ::kill(pid, signals[round % 4]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    for (const auto& item : fs::directory_iterator(at("out"))) {
      const std::string bytes = *fileBytes(item.path());
      EXPECT_TRUE(bytes == "old" ||
                  (bytes.size() == 64 + kBody &&
                   bytes.substr(64) == std::string(kBody, 'n')))
          << item.path() << ": " << bytes.size() << " bytes";
    }
    EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
  }
}

// A new name is written unnamed and linked when whole, where the file
// system makes unnamed files (ext4, tmpfs, xfs, btrfs): then even SIGKILL
// leaves nothing but whole files.
TEST_F(WholeFiles, AKilledRunLeavesNoTemporaryFileForANewName) {
  const int probe = ::open(dir().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "the file system makes no unnamed files";
  ::close(probe);
  constexpr int kEntries = 3000;
  constexpr int kBody = 2000;
  put("NEW.LBR", manyDrivers(kEntries, kBody, 'n'));
  fs::create_directory(at("out"));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::chdir(dir().c_str()) != 0) ::_exit(126);
    ::execl(DRVLIB_BINARY, "drvlib", "-q", "-x", "-d", "out", "NEW.LBR",
            nullptr);
    ::_exit(127);
  }
  // Killed once it has put its first files in place (a bounded wait).
  for (int i = 0; i < 20000 && !fs::exists(at("out/N10.DVR")); ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
  for (const auto& item : fs::directory_iterator(at("out"))) {
    EXPECT_EQ(fs::file_size(item.path()), 64U + kBody) << item.path();
  }
}

TEST_F(WholeFiles, ALinkInTheDirectoryIsReplacedNeverFollowed) {
  put("R.LBR", manyDrivers(2000, 100, 'n'));
  fs::create_directories(at("out"));
  put("outside/target", "outside");
  // Planted before the run, and by a second thread during it.
  fs::create_symlink("../outside/target", at("out/N1.DVR"));
  std::atomic<bool> done{false};
  int planted = 0;
  std::thread planter([&] {
    // Starts at 2 because N1 is already a link. symlink fails on a name that exists, so planted
    // counts only links that got there before the run's own file.
    for (int i = 2; !done.load() && i < 2000; ++i) {
      const std::string link = at("out/N" + std::to_string(i) + ".DVR");
      if (::symlink("../outside/target", link.c_str()) == 0) ++planted;
    }
  });
  const RunResult result = cli({"-q", "-x", "-d", "out", "R.LBR"});
  done.store(true);
  // The join must come before planted is read: it is a plain int written by the other thread.
  planter.join();
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  EXPECT_GT(planted, 0);
  EXPECT_EQ(fileBytes(at("outside/target")), "outside");
  for (const auto& item : fs::directory_iterator(at("out"))) {
    // symlink_status looks at the entry itself, where status would follow the link and report its
    // target.
    EXPECT_FALSE(fs::is_symlink(item.symlink_status())) << item.path();
  }
}

TEST_F(WholeFiles, AReplacedFileKeepsItsCaseAndItsMode) {
  put("R.LBR", twoDrivers());
  put("out/epson.dvr", "old");
  fs::permissions(at("out/epson.dvr"), fs::perms::owner_read |
                                           fs::perms::owner_write |
                                           fs::perms::group_read);
  const RunResult result = cli({"-q", "-x", "-d", "out", "R.LBR"});
  EXPECT_EQ(result.exitStatus, 0);
  // The existing lower-case name is matched and kept, so no EPSON.DVR appears beside it.
  EXPECT_EQ(tree(), (std::vector<std::string>{"R.LBR", "out/", "out/HPLJ.DVR",
                                              "out/epson.dvr"}));
  EXPECT_EQ(fileBytes(at("out/epson.dvr"))->size(), 74U);
  struct stat info {};
  ASSERT_EQ(::stat(at("out/epson.dvr").c_str(), &info), 0);
  // The mask 07777 drops the file type bits; 0640 is the owner read and write and group read set
  // above.
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  // A new file gets what a new file gets: 0666 less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat(at("out/HPLJ.DVR").c_str(), &info), 0);
  // umask can be read only by setting it, hence the pair of calls above. A mask of 022, for
  // example, gives 0644.
  EXPECT_EQ(info.st_mode & 07777, 0666U & ~mask);
}

// --- 5. An inherited ignore is kept ------------------------------------------

// A run long enough to be signalled half-way: the script waits for its
// first file, sends the signal, and says whether the run was still there
// to take it.
std::string signalHalfWay(const std::string& start, const char* signal) {
  // Polls for the first file up to 2000 times at 10 ms, about 20 seconds. The file sent is made
  // only if kill found the process, and status holds the exit code that wait reports.
  return start +
         " > /dev/null & pid=$!; i=0; while [ ! -e out/N0.DVR ] && "
         "[ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done; kill -" +
         signal + " $pid && echo sent > sent; wait $pid; echo $? > status";
}

TEST_F(WholeFiles, ASignalIgnoredAtTheStartStaysIgnored) {
  put("LONG.LBR", manyDrivers(6000, 2000, 'n'));
  put("answers", answerLines({"out", "long", "nul", "y", "y", "n", "n"}));
  struct Row {
    std::string start;
    const char* signal;
    const char* status;
  };
  const std::string cli = "\"$D\" -x -c -d out LONG.LBR";
  const std::string dialogue = "\"$D\" < answers";
  // In the trap and nohup rows the ignore is set before the program starts, which then inherits it
  // through exec.
  const std::vector<Row> rows = {
      // Without the ignore the signal ends the run: it came half-way.
      {cli, "HUP", "130\n"},
      {"nohup " + cli, "HUP", "0\n"},
      {"trap '' TERM; " + cli, "TERM", "0\n"},
      {"trap '' INT; " + cli, "INT", "0\n"},
      {"nohup " + dialogue, "HUP", "0\n"},
      {"trap '' TERM; " + dialogue, "TERM", "0\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    fs::remove_all(at("out"));
    // An old N0.DVR would end the script's polling at once and send the signal too early; an old
    // sent file would hide a failed kill.
    fs::create_directory(at("out"));
    fs::remove(at("sent"));
    shell(signalHalfWay(row.start, row.signal));
    EXPECT_EQ(fileBytes(at("sent")), "sent\n");
    EXPECT_EQ(fileBytes(at("status")), row.status);
    if (std::string(row.status) == "0\n") {
      // N5999 is the last of the 6000 entries, so its full code-tail file shows the run went on to
      // the end.
      EXPECT_EQ(fileBytes(at("out/N5999.COD"))->size(), 2000U);
    }
  }
}

}  // namespace
}  // namespace drvlib::testkit
