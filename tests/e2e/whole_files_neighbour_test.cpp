// The command line beside another program that writes into DIR, or into a
// library, while the run goes on: the run is held by strace at the exact
// call (a delay injected into its first call of one kind), the other
// program acts then, and the run is let go. Nothing outside DIR changes,
// another program's files stay, and no run says 0 when one of its files is
// not what it should be.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/whole_files_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/sanitizers.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

class Neighbour : public WholeFiles {
 protected:
  void SetUp() override {
    WholeFiles::SetUp();
    if (kAddressSanitizer) {
      GTEST_SKIP() << "the leak checker ends a traced process with a failure";
    }
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace is not installed or may not trace here";
    }
  }

  // Runs drvlib with `arguments`, held for two seconds as it enters its
  // first call of one of `calls` (a strace list; system call numbers
  // `numbers`, as grep -E alternatives); `action` runs while it is held (a
  // bounded wait of 20 s for the moment). The run's status.
  ShellResult heldAt(const std::string& calls, const std::string& numbers,
                     const std::string& arguments,
                     const std::string& action) const {
    const std::string held =
        "grep -Eq '^(" + numbers + ") ' /proc/$run/syscall";
    const ShellResult result = shell(
        "setsid strace -f -o /dev/null -e inject=" + calls +
        ":delay_enter=2s:when=1 \"$D\" " + arguments +
        " > transcript 2> errors & tracer=$!; n=0; "
        "until run=$(pgrep -P $tracer) && " +
        held +
        " 2>/dev/null || [ $n -ge 2000 ]; do sleep 0.01; n=$((n+1)); done; " +
        action + "; wait $tracer");
    return {result.status, fileBytes(at("errors")).value_or("")};
  }
};

const std::string kPwritev = std::to_string(SYS_pwritev);

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// --- The temporary file: its mode through the file, its name checked -------

TEST_F(Neighbour, ATemporaryNameSwappedForALinkIsNeitherFollowedNorPlaced) {
  put("R.LBR", manyDrivers(1, 100, 'n'));
  put("out/N0.DVR", "old");
  fs::permissions(at("out/N0.DVR"), fs::perms::all);
  put("outside/secret", "secret");
  fs::permissions(at("outside/secret"),
                  fs::perms::owner_read | fs::perms::owner_write);
  // While the file is being written, another user puts a link to a file
  // outside DIR under its temporary name.
  const ShellResult result =
      heldAt("pwritev", kPwritev, "-q -x -d out R.LBR",
             "for t in out/.drvlib-*.tmp; do ln -s ../outside/secret x && "
             "mv -f x \"$t\"; done");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::regex_match(
      result.errorOutput,
      std::regex("drvlib: out/N0\\.DVR: not written: another program "
                 "replaced its temporary file out/\\.drvlib-[A-Za-z0-9]{6}"
                 "\\.tmp\n")))
      << result.errorOutput;
  EXPECT_EQ(modeOf(at("outside/secret")) & 07777, 0600U);
  EXPECT_EQ(fileBytes(at("outside/secret")), "secret");
  EXPECT_TRUE(S_ISREG(modeOf(at("out/N0.DVR"))));
  EXPECT_EQ(fileBytes(at("out/N0.DVR")), "old");
  // The link under the temporary name is the other user's: it stays.
  const std::vector<std::string> left = leftovers(at("out"));
  ASSERT_EQ(left.size(), 1U);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at("out/" + left[0]))));
}

TEST_F(Neighbour, EveryTemporaryNameIsDrawnAfresh) {
  constexpr int kEntries = 200;
  put("R.LBR", manyDrivers(kEntries, 10, 'n'));
  // Files that are there already are written under a temporary name.
  for (int i = 0; i < kEntries; ++i) {
    put("out/N" + std::to_string(i) + ".DVR", "old");
  }
  shell("strace -f -e trace=openat -o trace \"$D\" -q -x -d out R.LBR");
  const std::string trace = fileBytes(at("trace")).value_or("");
  const std::regex temporary("\\.drvlib-([A-Za-z0-9]{6})\\.tmp");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), temporary);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1]);
  }
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kEntries));
  // A name seen tells nothing of the next: names counted on from one
  // another share most of their six letters, random ones hardly any (four
  // or more alike: about once in a million pairs).
  int alike = 0;
  for (std::size_t i = 1; i < names.size(); ++i) {
    int same = 0;
    for (std::size_t k = 0; k < 6; ++k) same += names[i][k] == names[i - 1][k];
    alike += same >= 4 ? 1 : 0;
  }
  EXPECT_EQ(alike, 0);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(),
            names.size());
}

// --- --create: the new library's temporary file ----------------------------

TEST_F(Neighbour, CreateNeitherFollowsNorPlacesASwappedTemporaryName) {
  put("R.LBR", manyDrivers(1, 100, 'n'));
  ASSERT_EQ(shell("\"$D\" -q -x -d in R.LBR").status, 0);
  put("out/NEW.LBR", "old");
  fs::permissions(at("out/NEW.LBR"), fs::perms::all);
  put("outside/secret", "secret");
  fs::permissions(at("outside/secret"),
                  fs::perms::owner_read | fs::perms::owner_write);
  const ShellResult result =
      heldAt("pwrite64", std::to_string(SYS_pwrite64),
             "--create out/NEW.LBR in/N0.DVR",
             "for t in out/.drvlib-*.tmp; do ln -s ../outside/secret x && "
             "mv -f x \"$t\"; done");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::regex_match(
      result.errorOutput,
      std::regex("drvlib: out/NEW\\.LBR: not written: another program "
                 "replaced its temporary file out/\\.drvlib-[A-Za-z0-9]{6}"
                 "\\.tmp\n")))
      << result.errorOutput;
  EXPECT_EQ(modeOf(at("outside/secret")) & 07777, 0600U);
  EXPECT_EQ(fileBytes(at("outside/secret")), "secret");
  EXPECT_EQ(fileBytes(at("out/NEW.LBR")), "old");
  const std::vector<std::string> left = leftovers(at("out"));
  ASSERT_EQ(left.size(), 1U);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(at("out/" + left[0]))));
}

TEST_F(Neighbour, CreateKeepsTheModeOfTheLibraryItReplaces) {
  put("R.LBR", manyDrivers(1, 100, 'n'));
  ASSERT_EQ(shell("\"$D\" -q -x -d in R.LBR").status, 0);
  put("NEW.LBR", "old");
  fs::permissions(at("NEW.LBR"), fs::perms::owner_read |
                                     fs::perms::owner_write |
                                     fs::perms::group_read);
  const ShellResult result = shell("\"$D\" --create NEW.LBR in/N0.DVR");
  EXPECT_EQ(result.status, 0) << result.errorOutput;
  EXPECT_EQ(modeOf(at("NEW.LBR")) & 07777, 0640U);
  EXPECT_EQ(fileBytes(at("NEW.LBR"))->size(), 4U + 80 + 100);
}

// --- A twin in another case, made during the run -----------------------------

TEST_F(Neighbour, ATwinMadeInAnotherCaseDuringTheRunIsReportedAndKept) {
  for (const char* options : {"-q -x", "-q -x -n"}) {
    SCOPED_TRACE(options);
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
    put("R.LBR", manyDrivers(2, 100, 'n'));
    // Between the lookup of the name and the call that puts the file in
    // place (a link of a file made unnamed, or a rename), another program
    // makes the name in lower case.
    const ShellResult result = heldAt(
        "linkat,renameat2",
        std::to_string(SYS_linkat) + "|" + std::to_string(SYS_renameat2),
        std::string(options) + " -d out R.LBR", "echo theirs > out/n0.dvr");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errorOutput,
              "drvlib: out/n0.dvr: made by another program during the run; "
              "out/N0.DVR written beside it\n");
    EXPECT_EQ(fileBytes(at("out/n0.dvr")), "theirs\n");
    EXPECT_EQ(fileBytes(at("out/N0.DVR"))->size(), 164U);
    EXPECT_EQ(fileBytes(at("out/N1.DVR"))->size(), 164U);
  }
}

// --- A library that changes during the run -----------------------------------

// 40 entries of 30000 bytes: more than the first read of bodies takes in
// (1 MiB), so that the later bodies are read after the library changed.
constexpr int kEntries = 40;
constexpr int kBody = 30000;
constexpr long kBodiesStart = 4 + 80 * kEntries;
// The library cut 15000 bytes into the body of N36.
constexpr long kCut = kBodiesStart + 36L * kBody + 15000;

// N0 ... N39, each with a body of its own, one after the other.
std::string separateBodies() {
  LibraryBuilder builder;
  for (int i = 0; i < kEntries; ++i) {
    builder.entry({.name = "N" + std::to_string(i),
                   .bodyOffset = static_cast<std::int32_t>(
                       kBodiesStart + static_cast<long>(i) * kBody),
                   .driverLength = 64 + kBody});
  }
  builder.body(std::string(static_cast<std::size_t>(kEntries) * kBody, 'n'));
  return builder.bytes();
}

std::string cutShortReports() {
  std::string reports;
  for (int i = 36; i < kEntries; ++i) {
    reports += "drvlib: R.LBR: entry " + std::to_string(i + 1) + " (N" +
               std::to_string(i) + "): the body runs past the end of the " +
               "file: " + (i == 36 ? "15000" : "0") +
               " of 30000 bytes are there; out/N" + std::to_string(i) +
               ".DVR written short\n";
  }
  return reports;
}

TEST_F(Neighbour, ALibraryCutShortDuringTheRunIsReportedFileByFile) {
  put("R.LBR", separateBodies());
  const ShellResult result =
      heldAt("pwritev", kPwritev, "-x -q -d out R.LBR",
             "truncate -s " + std::to_string(kCut) + " R.LBR");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errorOutput,
            cutShortReports() + "drvlib: R.LBR: changed during the run\n");
  EXPECT_EQ(fileBytes(at("out/N35.DVR"))->size(), 64U + kBody);
  EXPECT_EQ(fileBytes(at("out/N36.DVR"))->size(), 64U + 15000);
  EXPECT_EQ(fileBytes(at("out/N39.DVR"))->size(), 64U);
}

TEST_F(Neighbour, ALibraryThatGrowsBackGivesNoFalseShortReport) {
  const std::string whole = separateBodies();
  put("whole", whole);
  put("R.LBR", whole.substr(0, kCut));
  // Short at the start, whole again before the late bodies are read: into
  // the same file, which the run holds open.
  const ShellResult result =
      heldAt("pwritev", kPwritev, "-x -q -d out R.LBR", "cat whole > R.LBR");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errorOutput, "drvlib: R.LBR: changed during the run\n");
  for (int i = 0; i < kEntries; ++i) {
    EXPECT_EQ(fileBytes(at("out/N" + std::to_string(i) + ".DVR"))->size(),
              64U + kBody)
        << i;
  }
}

// --- A short write goes on to the host's own cause
// -----------------------------

TEST_F(Neighbour, AShortWriteIsReportedByTheCauseTheHostGives) {
  put("R.LBR", manyDrivers(1, 8000, 'n'));
  struct Row {
    const char* run;
    const char* report;
  };
  // The limit allows a few blocks: the driver file's one write of 8064
  // bytes takes them, and the write after it meets the limit, or a disk
  // that is full by then. The name keeps what it held: nothing.
  const Row rows[] = {
      {"\"$D\"", "File too large"},
      {"strace -f -o /dev/null -e inject=pwritev:error=ENOSPC:when=2 \"$D\"",
       "No space left on device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.run);
    fs::remove_all(at("fz"));
    const ShellResult result =
        shell("ulimit -f 4; " + std::string(row.run) + " -x -q -d fz R.LBR");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errorOutput,
              "drvlib: fz/N0.DVR: " + std::string(row.report) + "\n");
    EXPECT_FALSE(fs::exists(at("fz/N0.DVR")));
    EXPECT_EQ(leftovers(at("fz")), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace drvlib::testkit
