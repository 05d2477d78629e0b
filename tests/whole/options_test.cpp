// The command line's options on every host: the built program with
// arguments, in a fresh directory, with nothing on standard input. Standard
// output carries data only, problems go to standard error, each library is
// a run of its own, and a usage error touches nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

using EveryHostOptions = EveryHost;

// The expected text uses bare LF, and the tests pass it through hostLines before comparing. The
// "." after each number is the target column when no --target is given; with --target=r200 it
// reads r200. The name hplj stands in the case the library stores, although its unpacked files are
// named HPLJ.
const std::string kTwoDriversListing =
    "  2  drivers in the library lib/Two Drivers.lbr\n"
    "  1 . EPSON    Epson FX         Epson FX-80 . text\n"
    "  2 . hplj     HP LaserJet      HP LaserJet Plus\n"
    "\n";

TEST_F(EveryHostOptions, ListsOnStandardOutputWithHostLineEnds) {
  fs::create_directories(at("lib"));
  epsonAndHplj().writeTo(at("lib/Two Drivers.lbr"));
  const RunResult result = cli({"lib/Two Drivers.lbr"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, hostLines(kTwoDriversListing));
  EXPECT_EQ(result.errorOutput, "");
  // -l says the same, and an absolute path works as well.
  const RunResult listed = cli({"-l", at("lib/Two Drivers.lbr").string()});
  // The count line repeats the library's path as it was given, so the absolute path makes the
  // first lines differ. Both texts are compared only from their first LF on.
  const std::string listing = hostLines(kTwoDriversListing);
  EXPECT_EQ(listed.output.substr(listed.output.find('\n')),
            listing.substr(listing.find('\n')));
}

TEST_F(EveryHostOptions, EachLibraryIsARunOfItsOwn) {
  epsonAndHplj().writeTo(at("A.LBR"));
  // A driver length counts the 64-byte header, so 10 is too short to describe any driver and the
  // entry cannot be unpacked.
  LibraryBuilder()
      .entry({.name = "SHORT", .driverLength = 10})
      .writeTo(at("BAD.LBR"));
  epsonAndHplj().writeTo(at("B.LBR"));
  // The two bad libraries stand between two good ones, so the run must carry on past each failure.
  // One failure is enough to make the exit status 1.
  const RunResult result = cli(
      {"-x", "-q", "-d", "out", "A.LBR", "missing.lbr", "BAD.LBR", "B.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: missing.lbr: No such file or directory\n"
                      "drvlib: BAD.LBR: entry 1 (SHORT): the driver length 10 "
                      "does not cover its 64-byte header; not unpacked\n"));
  // A missing library is never created; the run after the bad one went on.
  EXPECT_FALSE(fs::exists(at("missing.lbr")));
  // 74 bytes are the 64-byte header and a 10-byte body; HPLJ has a header and no body.
  EXPECT_EQ(fileBytes(at("out/EPSON.DVR"))->size(), 74U);
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR"))->size(), 64U);
}

TEST_F(EveryHostOptions, UsageErrorsExitTwoAndTouchNothing) {
  epsonAndHplj().writeTo(at("A.LBR"));
  // The three cases are a mode without a library, an unknown option, and -c combined with -t,
  // although -c is accepted together with -x.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{
           {"-x"}, {"--bogus", "A.LBR"}, {"-t", "-c", "A.LBR"}}) {
    const RunResult result = cli(arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.output, "");
    const std::string tryHelp =
        hostLines("\nTry 'drvlib --help' for more information.\n");
    // This must stop the test on failure: the subtraction below is unsigned and would wrap if the
    // output were shorter than the hint.
    ASSERT_GT(result.errorOutput.size(), tryHelp.size());
    EXPECT_EQ(result.errorOutput.substr(0, 8), "drvlib: ");
    EXPECT_EQ(
        result.errorOutput.substr(result.errorOutput.size() - tryHelp.size()),
        tryHelp);
    // Two line ends mean one line of message and one of hint. Counting LF alone gives the same
    // number where lines end in CR LF.
    EXPECT_EQ(
        std::count(result.errorOutput.begin(), result.errorOutput.end(), '\n'),
        2);
  }
  EXPECT_EQ(tree(), std::vector<std::string>{"A.LBR"});
}

// The first run gives its options bundled and in long form, the second one by one. The missing
// parent directories are created, and the trailing slash of the directory is not doubled in the
// reported names.
TEST_F(EveryHostOptions, ExtractsIntoANewDirectoryNamingEachFile) {
  epsonAndHplj().writeTo(at("T.LBR"));
  const RunResult result =
      cli({"-xcv", "-q", "--directory=deep/er/r200/", "T.LBR"});
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  EXPECT_EQ(result.errorOutput,
            hostLines("deep/er/r200/EPSON.DVR\ndeep/er/r200/EPSON.COD\n"
                      "deep/er/r200/HPLJ.DVR\ndeep/er/r200/HPLJ.COD\n"));
  // The .COD file holds the body alone, without the 64-byte header that the .DVR file carries.
  EXPECT_EQ(fileBytes(at("deep/er/r200/EPSON.COD")), "0123456789");

  // -n leaves what exists as it stands (matched in any case) and says so.
  writeFileBytes(at("deep/er/r200/EPSON.COD"), "kept");
  fs::rename(at("deep/er/r200/HPLJ.DVR"), at("deep/er/r200/hplj.dvr"));
  writeFileBytes(at("deep/er/r200/hplj.dvr"), "kept too");
  // With one of the four files gone, the second run must still write that one, which shows that -n
  // decides file by file.
  fs::remove(at("deep/er/r200/HPLJ.COD"));
  const RunResult again =
      cli({"-x", "-c", "-n", "-v", "-q", "-d", "deep/er/r200", "T.LBR"});
  EXPECT_EQ(again.exitStatus, 0);
  // A skipped file is reported with the "drvlib: " prefix, a written one by its bare path.
  // Skipping is no failure, so the status stays 0. How the file found in another case is named
  // depends on the host, hence existingName.
  EXPECT_EQ(again.errorOutput,
            hostLines("drvlib: deep/er/r200/EPSON.DVR: skipping existing file\n"
                      "drvlib: deep/er/r200/EPSON.COD: skipping existing file\n"
                      "drvlib: deep/er/r200/" +
                      std::string(existingName("hplj.dvr", "HPLJ.DVR")) +
                      ": skipping existing file\n"
                      "deep/er/r200/HPLJ.COD\n"));
  EXPECT_EQ(fileBytes(at("deep/er/r200/EPSON.COD")), "kept");
  EXPECT_EQ(fileBytes(at("deep/er/r200/hplj.dvr")), "kept too");
}

// "H*" selects the stored name hplj, so patterns ignore case. The row keeps its number 2 although
// it is the only one listed.
TEST_F(EveryHostOptions, EntryPatternsKeepTheLibrarysNumbers) {
  epsonAndHplj().writeTo(at("T.LBR"));
  const RunResult result =
      cli({"-e", "H*", "--entry=nothing", "--target=r200", "T.LBR"});
  // The count line keeps the library's count: its format is the listing
  // file's.
  EXPECT_EQ(result.output,
            hostLines("  2  drivers in the library T.LBR\n"
                      "  2 r200 hplj     HP LaserJet      HP LaserJet Plus\n"
                      "\n"));
  // A pattern that matches nothing in any library is reported.
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: no entry matches 'nothing'\n"));
  epsonAndHplj().writeTo(at("U.LBR"));
  // Every pattern matches an entry here, so nothing is reported and the status is 0.
  const RunResult both = cli({"-q", "-e", "EPSON", "-e", "hplj", "T.LBR"});
  EXPECT_EQ(both.exitStatus, 0);
  EXPECT_EQ(both.errorOutput, "");
  // A malformed pattern is a usage error, before any library is read.
  for (const char* pattern : {"[", "EP[SO", "EPSON\\"}) {
    // The patterns are an unclosed bracket, alone and after other text, and a backslash with
    // nothing after it to escape.
    const RunResult bad = cli({"-x", "-e", pattern, "T.LBR"});
    EXPECT_EQ(bad.exitStatus, 2) << pattern;
    EXPECT_EQ(bad.errorOutput.substr(0, 27), "drvlib: malformed PATTERN '")
        << bad.errorOutput;
    EXPECT_FALSE(fs::exists(at("EPSON.DVR")));
  }
}

TEST_F(EveryHostOptions, TestGivesOneVerdictPerLibrary) {
  epsonAndHplj().writeTo(at("GOOD.LBR"));
  // The header claims 3 entries but only 2 are written: the file is 4 + 2 * 80 = 164 bytes, while
  // the claimed directory needs 4 + 3 * 80 = 244. Entry 3 would start at 164, just past the last
  // byte.
  LibraryBuilder()
      .entryCount(3)
      .entry({.name = "A/B", .bodyOffset = 164, .driverLength = 100})
      .entry({.name = "OK", .bodyOffset = -1, .driverLength = 64})
      .writeTo(at("CUT.LBR"));
  const RunResult result = cli({"-t", "GOOD.LBR", "CUT.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output,
            hostLines("GOOD.LBR: OK, 2 drivers\n"
                      "CUT.LBR: not a driver library, or cut short\n"
                      "2 libraries: 1 OK, 1 failed\n"));
  // Without --force only the directory is judged; the faults of entries 1 and 2 stay unmentioned.
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: CUT.LBR: not a driver library, or cut short: "
                      "its header gives 3 entries, a directory of 244 bytes, "
                      "and the file holds 164 bytes\n"
                      "drvlib: CUT.LBR: entry 3 lies past the end of the "
                      "file\n"));
  EXPECT_EQ(cli({"--test", "GOOD.LBR"}).exitStatus, 0);
  // --force reads it as the dialogue would: its entries are judged too.
  const RunResult forced = cli({"-t", "--force", "CUT.LBR"});
  // --force widens the report but does not turn the verdict. With a single library there is no
  // summary line.
  EXPECT_EQ(forced.exitStatus, 1);
  EXPECT_EQ(forced.output,
            hostLines("CUT.LBR: not a driver library, or cut short\n"));
  // The offset comes from the earlier run's first line, so this relies on the forced run opening
  // with a line of the same length. Entry 1 has two faults, joined by a semicolon: its body of 100
  // - 64 = 36 bytes would begin at 164, where the file ends, and its name holds a slash.
  EXPECT_EQ(forced.errorOutput.substr(result.errorOutput.find('\n') + 1),
            hostLines("drvlib: CUT.LBR: entry 3 lies past the end of the file\n"
                      "drvlib: CUT.LBR: entry 1 (A/B): the body runs past the "
                      "end of the file: 0 of 36 bytes are there; the name "
                      "\"A/B\" is refused as a file name\n"
                      "drvlib: CUT.LBR: entry 2 (OK): the body offset -1 is "
                      "negative\n"));
}

TEST_F(EveryHostOptions, JsonIsOneLinePerLibrary) {
  epsonAndHplj().writeTo(at("A.LBR"));
  LibraryBuilder().writeTo(at("EMPTY.LBR"));
  const RunResult result = cli({"-j", "A.LBR", "EMPTY.LBR"});
  EXPECT_EQ(result.exitStatus, 0);
  const std::size_t firstEnd = result.output.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  // The first 73 characters end inside a key, so only the library's own fields and the start of
  // the entries are fixed here.
  EXPECT_EQ(result.output.substr(0, 73),
            "{\"library\":\"A.LBR\",\"entryCount\":2,\"headerWord0\":\"0000\","
            "\"entries\":[{\"numbe");
  // C2 A7 is the section sign in UTF-8: JSON gives the stored character where the listing shows a
  // dot. The escape ends before "text" because t is no hexadecimal digit.
  EXPECT_NE(
      result.output.find("\"storedLongText\":\"Epson FX-80\xC2\xA7text\""),
      std::string::npos);
  // An empty library is valid and still gets its line, with an empty array.
  EXPECT_EQ(result.output.substr(firstEnd + 1),
            hostLines("{\"library\":\"EMPTY.LBR\",\"entryCount\":0,"
                      "\"headerWord0\":\"0000\",\"entries\":[]}\n"));
}

TEST_F(EveryHostOptions, NoOutputIsALibraryOfTheRun) {
  epsonAndHplj().writeTo(at("A.LBR"));
  epsonAndHplj().writeTo(at("B.LBR"));
  const std::string before = *fileBytes(at("B.LBR"));
  // The listing would empty the second library before it is read: refused
  // before anything is written, the first library's listing included.
  const RunResult result = cli({"-o", "./B.LBR", "A.LBR", "B.LBR"});
  // The "./" makes the two spellings differ, so the match is by file and not by text. The status
  // is that of a usage error, but no hint about --help follows.
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: ./B.LBR: is also the library (B.LBR)\n"));
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(fileBytes(at("B.LBR")), before);
}

}  // namespace
}  // namespace drvlib::testkit
