// The command line under hostile paths, races and signals: no two outputs
// of a call are one file, standard output and standard error are never a
// library, every library is opened before the first output, a driver or
// code-tail file appears only whole (written aside and renamed), a link in
// DIR is replaced and never followed, -n never overwrites a file made
// during the run, an inherited ignore of a signal is kept, names reach the
// terminal quoted, and a library may be a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

struct ShellResult {
  int status = -1;
  std::string errorOutput;
};

class WholeFiles : public DrvlibTest {
 protected:
  // Runs `script` with sh in the test's directory, the built program as
  // $D; standard error is collected beside the directory unless the
  // script sends it elsewhere.
  ShellResult shell(const std::string& script) const {
    const std::string errors = dir().string() + ".err";
    const std::string command = "cd '" + dir().string() + "' && D='" +
                                DRVLIB_BINARY + "' && export D && { " + script +
                                "\n} 2>'" + errors + "'";
    const int raw = std::system(command.c_str());
    ShellResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.errorOutput = fileBytes(errors).value_or("");
    fs::remove(errors);
    return result;
  }

  // The temporary files of a replacement left in `directory`.
  std::vector<std::string> leftovers(const fs::path& directory) const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) {
      const std::string name = item.path().filename().string();
      if (name.rfind(".drvlib-", 0) == 0) names.push_back(name);
    }
    return names;
  }
};

// --- 1. No two outputs are one file ------------------------------------------

TEST_F(WholeFiles, TwoSpellingsOfOneOutputAreRefusedBeforeAnythingIsWritten) {
  put("R.LBR", twoDrivers());
  const std::string pwd = dir().string();
  struct Row {
    std::string script;
    std::string errorOutput;
  };
  const std::vector<Row> rows = {
      {"\"$D\" -o L --comma=./L R.LBR",
       "drvlib: L: is also the comma-delimited listing (./L)\n"},
      {"\"$D\" -o L --comma=" + pwd + "/L R.LBR",
       "drvlib: L: is also the comma-delimited listing (" + pwd + "/L)\n"},
      {"\"$D\" -o L --debug=./L R.LBR",
       "drvlib: L: is also the debug listing (./L)\n"},
      {"\"$D\" --comma=SYM --debug=L R.LBR",
       "drvlib: SYM: is also the debug listing (L)\n"},
      {"\"$D\" -o HARD --comma=L R.LBR",
       "drvlib: HARD: is also the comma-delimited listing (L)\n"},
      {"\"$D\" -o /dev/stdout --comma=- R.LBR > L",
       "drvlib: /dev/stdout: is also the comma-delimited listing (standard "
       "output)\n"},
      {"\"$D\" -o L --comma=- R.LBR 1<>L",
       "drvlib: L: is also the comma-delimited listing (standard output)\n"},
      {"\"$D\" --debug=./L R.LBR >> L",
       "drvlib: standard output: is also the debug listing (./L)\n"},
  };
  for (const bool exists : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.script + (exists ? " (L exists)" : ""));
      fs::remove(at("L"));
      fs::remove(at("SYM"));
      fs::remove(at("HARD"));
      const bool needsL = exists ||
                          row.script.find("SYM") != std::string::npos ||
                          row.script.find("HARD") != std::string::npos ||
                          row.script.find("> L") != std::string::npos ||
                          row.script.find("<>L") != std::string::npos;
      if (needsL) put("L", "old");
      fs::create_symlink("L", at("SYM"));
      if (needsL) fs::create_hard_link(at("L"), at("HARD"));
      const ShellResult result = shell(row.script);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.errorOutput, row.errorOutput);
      // Nothing emptied, cut, written or made.
      if (needsL) {
        const bool emptiedByShell =
            row.script.find("R.LBR > L") != std::string::npos;
        EXPECT_EQ(fileBytes(at("L")), emptiedByShell ? "" : "old");
      } else {
        EXPECT_FALSE(fs::exists(at("L")));
      }
    }
  }
}

TEST_F(WholeFiles, ADriverFileThatIsAListingIsRefusedAtThatFile) {
  put("R.LBR", twoDrivers());
  fs::create_directory(at("out"));
  for (const std::string listing : {"out/EPSON.DVR", "out/epson.dvr"}) {
    SCOPED_TRACE(listing);
    const RunResult result = cli({"-o", listing, "-x", "-d", "out", "R.LBR"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput, "drvlib: " + listing +
                                      ": is also the listing (" + listing +
                                      "); not overwritten\n");
    // The listing keeps its lines; EPSON's file was not written over it.
    EXPECT_EQ(fileBytes(at(listing))->substr(0, 36),
              "  2  drivers in the library R.LBR\r\n");
    fs::remove(at(listing));
  }
  // Standard output that is a file is an output of its own.
  const ShellResult result = shell("\"$D\" -x -d out R.LBR > out/HPLJ.DVR");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: out/HPLJ.DVR: is also standard output; not overwritten\n");
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR"))->substr(0, 34),
            "  2  drivers in the library R.LBR\n");
}

// --- 2. Standard output and standard error are never a library ---------------

TEST_F(WholeFiles, StandardOutputOrErrorThatIsALibraryIsRefused) {
  const std::string library = twoDrivers();
  struct Row {
    const char* script;
    const char* errorOutput;
  };
  const Row rows[] = {
      {"\"$D\" R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -j R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -t R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -q --comma=- R.LBR 1<>R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      {"\"$D\" -q -o L R.LBR >> R.LBR",
       "drvlib: standard output: is also the library (R.LBR)\n"},
      // Standard error is the library: nothing can be said.
      {"\"$D\" -v -x R.LBR 2<>R.LBR", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    put("R.LBR", library);
    const ShellResult result = shell(row.script);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errorOutput, row.errorOutput);
    EXPECT_EQ(fileBytes(at("R.LBR")), library);
    EXPECT_FALSE(fs::exists(at("L")));
    EXPECT_FALSE(fs::exists(at("EPSON.DVR")));
  }
}

// --- 3. Libraries are opened before any output is written --------------------

TEST_F(WholeFiles, NoFileTheCallMadeIsReadAsALibrary) {
  put("TTTT.LBR", twoDrivers());
  RunResult result = cli({"-o", "NEW.LBR", "TTTT.LBR", "NEW.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: NEW.LBR: No such file or directory\n");
  // TTTT's listing alone: its count line, two entries, the empty line.
  const std::string listing = fileBytes(at("NEW.LBR")).value_or("");
  EXPECT_EQ(listing.substr(0, 36), "  2  drivers in the library TTTT.LBR");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4);

  result = cli({"-q", "-x", "-d", "o", "TTTT.LBR", "o/EPSON.DVR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: o/EPSON.DVR: No such file or directory\n");
  EXPECT_EQ(fileBytes(at("o/EPSON.DVR"))->size(), 74U);
}

// Past the first few libraries, which keep their descriptor from the start,
// the others are settled as surely: reopened at their turn, or, in a call
// that creates no file, known by their identity.
TEST_F(WholeFiles, LibrariesPastTheFirstFewAreSettledAlike) {
  std::vector<std::string> libraries;
  for (int i = 0; i < 40; ++i) {
    libraries.push_back("L" + std::to_string(i) + ".LBR");
    put(libraries.back(), twoDrivers());
  }
  auto call = [&](std::vector<std::string> before, const std::string& last) {
    before.insert(before.end(), libraries.begin(), libraries.end());
    before.push_back(last);
    return cli(before);
  };
  RunResult result = call({"-o", "NEW.LBR"}, "NEW.LBR");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: NEW.LBR: No such file or directory\n");

  result = call({"-q", "-x", "-d", "o"}, "o/EPSON.DVR");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: o/EPSON.DVR: No such file or directory\n");

  fs::create_directories(at("D.LBR"));
  for (const std::string last : {"MISSING.LBR", "D.LBR"}) {
    result = call({"-t"}, last);
    EXPECT_EQ(result.exitStatus, 1) << last;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 40)
        << last;
    EXPECT_NE(result.errorOutput.find(last), std::string::npos)
        << result.errorOutput;
  }
  // Standard output that is one of the later libraries is refused.
  std::string script = "\"$D\" -t";
  for (const std::string& library : libraries) script += " " + library;
  const ShellResult refused = shell(script + " 1<>L39.LBR");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.errorOutput,
            "drvlib: standard output: is also the library (L39.LBR)\n");
  EXPECT_EQ(fileBytes(at("L39.LBR")), twoDrivers());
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
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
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

TEST_F(WholeFiles, ConcurrentRunsLeaveEveryFileWholeFromOneLibrary) {
  constexpr int kEntries = 300;
  constexpr int kBody = 3000;
  put("A.LBR", manyDrivers(kEntries, kBody, 'a'));
  put("B.LBR", manyDrivers(kEntries, kBody, 'b'));
  for (const bool noClobber : {false, true}) {
    SCOPED_TRACE(noClobber ? "-n" : "replacing");
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
    std::string script;
    for (int i = 0; i < 4; ++i) {
      script += std::string("\"$D\" -q -x -c ") + (noClobber ? "-n " : "") +
                "-d out " + (i % 2 == 0 ? "A.LBR" : "B.LBR") + " & ";
    }
    script += "wait";
    EXPECT_EQ(shell(script).status, 0);
    int files = 0;
    for (const auto& item : fs::directory_iterator(at("out"))) {
      ++files;
      const std::string bytes = *fileBytes(item.path());
      const bool driver = item.path().extension() == ".DVR";
      const std::string body = bytes.substr(driver ? 64 : 0);
      EXPECT_EQ(bytes.size(), (driver ? 64U : 0U) + kBody) << item.path();
      EXPECT_TRUE(body == std::string(kBody, 'a') ||
                  body == std::string(kBody, 'b'))
          << item.path();
    }
    EXPECT_EQ(files, 2 * kEntries);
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
    for (int i = 2; !done.load() && i < 2000; ++i) {
      const std::string link = at("out/N" + std::to_string(i) + ".DVR");
      if (::symlink("../outside/target", link.c_str()) == 0) ++planted;
    }
  });
  const RunResult result = cli({"-q", "-x", "-d", "out", "R.LBR"});
  done.store(true);
  planter.join();
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  EXPECT_GT(planted, 0);
  EXPECT_EQ(fileBytes(at("outside/target")), "outside");
  for (const auto& item : fs::directory_iterator(at("out"))) {
    EXPECT_FALSE(fs::is_symlink(item.symlink_status())) << item.path();
  }
}

TEST_F(WholeFiles, NoClobberNeverOverwritesAFileMadeDuringTheRun) {
  constexpr int kEntries = 2000;
  put("R.LBR", manyDrivers(kEntries, 100, 'n'));
  fs::create_directories(at("out"));
  std::atomic<bool> done{false};
  std::vector<int> made;
  std::thread maker([&] {
    for (int i = kEntries - 1; !done.load() && i >= 0; --i) {
      const std::string name = at("out/N" + std::to_string(i) + ".DVR");
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) continue;
      if (::write(fd, "theirs", 6) == 6) made.push_back(i);
      ::close(fd);
    }
  });
  const RunResult result = cli({"-q", "-x", "-n", "-d", "out", "R.LBR"});
  done.store(true);
  maker.join();
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  ASSERT_FALSE(made.empty());
  for (const int i : made) {
    EXPECT_EQ(fileBytes(at("out/N" + std::to_string(i) + ".DVR")), "theirs")
        << i;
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
  EXPECT_EQ(tree(), (std::vector<std::string>{"R.LBR", "out/", "out/HPLJ.DVR",
                                              "out/epson.dvr"}));
  EXPECT_EQ(fileBytes(at("out/epson.dvr"))->size(), 74U);
  struct stat info {};
  ASSERT_EQ(::stat(at("out/epson.dvr").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  // A new file gets what a new file gets: 0666 less the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat(at("out/HPLJ.DVR").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0666U & ~mask);
}

// --- 5. An inherited ignore is kept ------------------------------------------

// A run long enough to be signalled half-way: the script waits for its
// first file, sends the signal, and says whether the run was still there
// to take it.
std::string signalHalfWay(const std::string& start, const char* signal) {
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
    fs::create_directory(at("out"));
    fs::remove(at("sent"));
    shell(signalHalfWay(row.start, row.signal));
    EXPECT_EQ(fileBytes(at("sent")), "sent\n");
    EXPECT_EQ(fileBytes(at("status")), row.status);
    if (std::string(row.status) == "0\n") {
      EXPECT_EQ(fileBytes(at("out/N5999.COD"))->size(), 2000U);
    }
  }
}

// --- 6. Every report names its file, in a form a terminal can show
// ------------

TEST_F(WholeFiles, AnEmptyNameIsAUsageErrorNamingTheOption) {
  put("R.LBR", twoDrivers());
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"-x", "-d", "", "R.LBR"}, "drvlib: option -d needs a name, not ''"},
      {{"-o", "", "R.LBR"}, "drvlib: option -o needs a name, not ''"},
      {{"--comma=", "R.LBR"}, "drvlib: option --comma needs a name, not ''"},
      {{"--debug=", "R.LBR"}, "drvlib: option --debug needs a name, not ''"},
      {{"R.LBR", ""}, "drvlib: a LIBRARY operand is empty"},
  };
  for (const auto& [arguments, line] : rows) {
    const RunResult result = cli(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errorOutput,
              line + "\nTry 'drvlib --help' for more information.\n");
  }
  EXPECT_EQ(tree(), std::vector<std::string>{"R.LBR"});
}

TEST_F(WholeFiles, NamesWithControlBytesAreQuotedInReportsAndVerdicts) {
  const std::string hostile = "a\x1b[31mb\nfake: OK.lbr";
  const std::string shown = "'a'$'\\033''[31mb'$'\\n''fake: OK.lbr'";
  RunResult result = cli({"-t", hostile});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            "drvlib: " + shown + ": No such file or directory\n");
  put(hostile, twoDrivers());
  result = cli({"-t", hostile});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, shown + ": OK, 2 drivers\n");
  // A name that is UTF-8 and printable stays as it is.
  put("caf\xC3\xA9.lbr", twoDrivers());
  EXPECT_EQ(cli({"-t", "caf\xC3\xA9.lbr"}).output,
            "caf\xC3\xA9.lbr: OK, 2 drivers\n");
  // -v names each file written on standard error, quoted the same way.
  result = cli({"-q", "-x", "-v", "-d", "o\x07", hostile});
  EXPECT_EQ(result.errorOutput,
            "'o'$'\\a''/EPSON.DVR'\n'o'$'\\a''/HPLJ.DVR'\n");
}

// With few descriptors left, whatever runs out first is named: the library,
// or the driver file whose directory could not be listed.
TEST_F(WholeFiles, EveryReportNamesItsFileAlsoWithoutDescriptors) {
  put("R.LBR", twoDrivers());
  int refused = 0;
  for (int limit = 4; limit <= 12; ++limit) {
    fs::remove_all(at("out"));
    const ShellResult result = shell("ulimit -n " + std::to_string(limit) +
                                     "; \"$D\" -x -q -d out R.LBR");
    if (result.errorOutput.empty()) continue;
    ++refused;
    EXPECT_EQ(result.errorOutput.find("drvlib: :"), std::string::npos)
        << limit << ": " << result.errorOutput;
  }
  EXPECT_GT(refused, 0);
}

TEST_F(WholeFiles, APathTooLongForTheHostIsRefusedBeforeAnythingIsMade) {
  put("R.LBR", twoDrivers());
  std::string deep;
  while (deep.size() < 5000) deep += "level/";
  RunResult result = cli({"-x", "-d", deep, "R.LBR"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput, "drvlib: " + deep + ": File name too long\n");
  const std::string longName(300, 'n');
  result = cli({"-o", "sub/" + longName, "R.LBR"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(tree(), std::vector<std::string>{"R.LBR"});
}

// --- 7. A library that is a pipe
// ----------------------------------------------

TEST_F(WholeFiles, ALibraryMayBeStandardInputAPipeOrAFifo) {
  put("R.LBR", twoDrivers());
  const RunResult byName = cli({"-q", "-x", "-d", "byname", "R.LBR"});
  ASSERT_EQ(byName.exitStatus, 0);
  // "-" is standard input, a file or a pipe; /dev/stdin on a pipe too.
  for (const std::string script :
       {"\"$D\" -x -d out - < R.LBR > listing",
        "cat R.LBR | \"$D\" -x -d out - > listing",
        "cat R.LBR | \"$D\" -x -d out /dev/stdin > listing"}) {
    SCOPED_TRACE(script);
    fs::remove_all(at("out"));
    const ShellResult result = shell(script);
    EXPECT_EQ(result.status, 0) << result.errorOutput;
    EXPECT_EQ(fileBytes(at("out/EPSON.DVR")),
              fileBytes(at("byname/EPSON.DVR")));
    EXPECT_EQ(fileBytes(at("listing"))->substr(0, 28),
              "  2  drivers in the library ");
  }
  // A FIFO whose writer waits: it is let in once, reads to its end, and
  // the writer is never killed.
  ASSERT_EQ(::mkfifo(at("PIPE.LBR").c_str(), 0600), 0);
  const ShellResult fifo = shell(
      "cat R.LBR > PIPE.LBR & writer=$!; \"$D\" -t PIPE.LBR PIPE.LBR > "
      "verdict; echo $? > status; wait $writer; echo $? > writer");
  EXPECT_EQ(fileBytes(at("status")), "0\n") << fifo.errorOutput;
  EXPECT_EQ(fileBytes(at("writer")), "0\n");
  EXPECT_EQ(fileBytes(at("verdict")),
            "PIPE.LBR: OK, 2 drivers\nPIPE.LBR: OK, 2 drivers\n");
}

}  // namespace
}  // namespace drvlib::testkit
