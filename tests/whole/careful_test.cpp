// The command line as careful as an archiver, on every host: every damaged
// entry reported by number and name while the others unpack, a file that is
// no library left alone, two entries of one file, the bytes alone on
// standard output, and listings for a person and for a shell loop.
#include <gtest/gtest.h>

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

using EveryHostCareful = EveryHost;

// Seven entries, the directory ending at 564: two sound ones, four whose
// files cannot be written, and one whose body the file holds only in part.
LibraryBuilder damaged() {
  LibraryBuilder builder;
  builder.entry({.name = "GOOD1", .bodyOffset = 564, .driverLength = 68});
  builder.entry({.name = "../x", .bodyOffset = 564, .driverLength = 68});
  builder.entry({.name = "CON", .bodyOffset = 564, .driverLength = 68});
  builder.entry({.name = "SHORTLEN", .bodyOffset = 564, .driverLength = 10});
  builder.entry({.name = "NEGOFF", .bodyOffset = -4, .driverLength = 68});
  builder.entry({.name = "GOOD2", .bodyOffset = 568, .driverLength = 68});
  builder.entry({.name = "TOSH", .bodyOffset = 572, .driverLength = 74});
  builder.body("AAAABBBBCCC");
  return builder;
}

const std::string kDamagedReports[] = {
    "drvlib: D.LBR: entry 2 (../x): the name \"../x\" is refused as a file "
    "name",
    "drvlib: D.LBR: entry 3 (CON): the name \"CON\" names a device",
    "drvlib: D.LBR: entry 4 (SHORTLEN): the driver length 10 does not cover "
    "its 64-byte header",
    "drvlib: D.LBR: entry 5 (NEGOFF): the body offset -4 is negative",
    "drvlib: D.LBR: entry 7 (TOSH): the body runs past the end of the file: "
    "3 of 10 bytes are there"};

TEST_F(EveryHostCareful, ADamagedEntryIsSkippedAndTheRestUnpack) {
  damaged().writeTo(at("D.LBR"));
  const RunResult result = cli({"-x", "-c", "-v", "-q", "-d", "out", "D.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(
      result.errorOutput,
      hostLines("out/GOOD1.DVR\nout/GOOD1.COD\n" + kDamagedReports[0] +
                "; not unpacked\n" + kDamagedReports[1] + "; not unpacked\n" +
                kDamagedReports[2] + "; not unpacked\n" + kDamagedReports[3] +
                "; not unpacked\n"
                "out/GOOD2.DVR\nout/GOOD2.COD\nout/TOSH.DVR\nout/TOSH.COD\n" +
                kDamagedReports[4] +
                "; out/TOSH.DVR and out/TOSH.COD written short\n"));
  EXPECT_EQ(tree(), (std::vector<std::string>{"D.LBR", "out/", "out/GOOD1.COD",
                                              "out/GOOD1.DVR", "out/GOOD2.COD",
                                              "out/GOOD2.DVR", "out/TOSH.COD",
                                              "out/TOSH.DVR"}));
  EXPECT_EQ(fileBytes(at("out/GOOD2.COD")), "BBBB");
  // The salvaged driver: its header, then what the file holds of its body.
  EXPECT_EQ(fileBytes(at("out/TOSH.COD")), "CCC");
  EXPECT_EQ(fileBytes(at("out/TOSH.DVR"))->size(), 67U);

  // -t finds the same problems; the listing lists every entry and reports
  // them too.
  const RunResult tested = cli({"-t", "D.LBR"});
  EXPECT_EQ(tested.exitStatus, 1);
  EXPECT_EQ(tested.output, hostLines("D.LBR: FAILED, 5 damaged entries\n"));
  std::string reports;
  for (const std::string& line : kDamagedReports) {
    reports += hostLines(line + "\n");
  }
  EXPECT_EQ(tested.errorOutput, reports);
  const RunResult listed = cli({"D.LBR"});
  EXPECT_EQ(listed.exitStatus, 1);
  EXPECT_EQ(listed.errorOutput, reports);
  EXPECT_NE(listed.output.find("  7 . TOSH"), std::string::npos);
}

TEST_F(EveryHostCareful, AFileThatIsNoLibraryIsReportedAndLeftAlone) {
  // The start of a password file: its bytes 2..3 read as 29807 entries.
  std::string text = "root:x:0:0:root:/root:/bin/bash\n";
  text.resize(1221, 'x');
  writeFileBytes(at("passwd"), text);
  const std::string report = hostLines(
      "drvlib: passwd: not a driver library (it looks like plain text)\n");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"passwd"},
                                             {"-t", "passwd"},
                                             {"-j", "passwd"},
                                             {"-x", "-d", "out", "passwd"}}) {
    const RunResult result = cli(arguments);
    EXPECT_EQ(result.exitStatus, 1) << arguments[0];
    EXPECT_EQ(
        result.output,
        hostLines(arguments[0] == "-t" ? "passwd: not a driver library\n" : ""))
        << arguments[0];
    EXPECT_EQ(result.errorOutput, report) << arguments[0];
  }
  // No DIR is left behind by a library that wrote nothing.
  EXPECT_FALSE(fs::exists(at("out")));

  writeFileBytes(at("TINY.LBR"), "abc");
  EXPECT_EQ(
      cli({"TINY.LBR"}).errorOutput,
      hostLines(
          "drvlib: TINY.LBR: not a driver library, or cut short: the file "
          "of 3 bytes is shorter than its 4-byte header\n"));
  LibraryBuilder().entryCount(0xFFFE).writeTo(at("NEG.LBR"));
  EXPECT_EQ(
      cli({"NEG.LBR"}).errorOutput,
      hostLines("drvlib: NEG.LBR: not a driver library: its header gives -2 "
                "entries\n"));

  // --force reads it as the dialogue would, the report still given.
  const RunResult forced = cli({"--force", "passwd"});
  EXPECT_EQ(forced.exitStatus, 1);
  EXPECT_EQ(forced.errorOutput.substr(0, report.size()), report);
  EXPECT_NE(forced.output.find("drivers in the library passwd"),
            std::string::npos);
}

TEST_F(EveryHostCareful, TwoEntriesOfOneFileAreReported) {
  LibraryBuilder builder;
  builder.entry({.name = "A", .bodyOffset = 164, .driverLength = 65});
  builder.entry({.name = "a", .bodyOffset = 165, .driverLength = 65});
  builder.body("12");
  builder.writeTo(at("T.LBR"));
  const RunResult tested = cli({"-t", "T.LBR"});
  EXPECT_EQ(tested.exitStatus, 1);
  EXPECT_EQ(
      tested.errorOutput,
      hostLines("drvlib: T.LBR: entries 1 (A) and 2 (a) unpack to one file\n"));
  // The later replaces the earlier, as in the dialogue.
  const RunResult unpacked = cli({"-q", "-c", "-d", "out", "T.LBR"});
  EXPECT_EQ(unpacked.exitStatus, 1);
  EXPECT_EQ(
      unpacked.errorOutput,
      hostLines("drvlib: out/A.COD: entry 2 (a) replaces the file of entry 1 "
                "(A)\n"));
  EXPECT_EQ(fileBytes(at("out/A.COD")), "2");
  // -n keeps the first.
  fs::remove_all(at("out"));
  const RunResult kept = cli({"-q", "-c", "-n", "-d", "out", "T.LBR"});
  EXPECT_EQ(kept.exitStatus, 1);
  EXPECT_EQ(
      kept.errorOutput,
      hostLines(
          "drvlib: out/A.COD: entry 2 (a) not written: the file of entry 1 "
          "(A) is kept\n"));
  EXPECT_EQ(fileBytes(at("out/A.COD")), "1");
}

TEST_F(EveryHostCareful, ToStandardOutputWritesTheBytesAlone) {
  epsonAndHplj().writeTo(at("X.LBR"));
  const std::string library = *fileBytes(at("X.LBR"));
  // The driver file's bytes: the entry's 64 header bytes, then the body.
  const RunResult driver = cli({"-p", "-e", "EPSON", "X.LBR"});
  EXPECT_EQ(driver.exitStatus, 0) << driver.errorOutput;
  EXPECT_EQ(driver.output, library.substr(4 + 16, 64) + "0123456789");
  const RunResult tails = cli({"--to-stdout", "-c", "X.LBR"});
  EXPECT_EQ(tails.output, "0123456789");
  EXPECT_EQ(tree(), std::vector<std::string>{"X.LBR"});
  // A short body is written as far as the library holds it, and reported.
  damaged().writeTo(at("D.LBR"));
  // Entries that -x skips, -p skips too.
  const RunResult salvaged = cli({"-p", "-c", "D.LBR"});
  EXPECT_EQ(salvaged.output, "AAAABBBBCCC");
  EXPECT_EQ(salvaged.exitStatus, 1);
  std::string reports;
  for (const std::string& line : kDamagedReports) {
    reports +=
        hostLines(line + (&line == &kDamagedReports[4] ? "; written short\n"
                                                       : "; not unpacked\n"));
  }
  EXPECT_EQ(salvaged.errorOutput, reports);
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-p", "-d", "out", "X.LBR"},
                                             {"-p", "--comma=-", "X.LBR"},
                                             {"-p", "-t", "X.LBR"},
                                             {"-p", "-1", "X.LBR"}}) {
    EXPECT_EQ(cli(arguments).exitStatus, 2) << arguments[1];
  }
}

TEST_F(EveryHostCareful, LongListingAndNamesForPeopleAndLoops) {
  epsonAndHplj().writeTo(at("X.LBR"));
  const RunResult result = cli({"-l", "-v", "X.LBR"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      result.output,
      hostLines("Entry  Name   Driver  Body  Offset  Short text   Long text\n"
                "    1  EPSON      74    10     164  Epson FX     "
                "Epson FX-80\xC2\xA7text\n"
                "    2  hplj       64     0     174  HP LaserJet  HP LaserJet "
                "Plus\n"
                "2 entries, 10 bytes of bodies\n"));
  const RunResult chosen = cli({"-lv", "-e", "h*", "X.LBR"});
  EXPECT_EQ(chosen.output.substr(
                chosen.output.rfind("\n", chosen.output.size() - 2) + 1),
            hostLines("1 of 2 entries, 0 bytes of bodies\n"));
  // Several libraries are told apart as ls tells directories apart.
  const std::string both = cli({"-lv", "-e", "h*", "X.LBR", "X.LBR"}).output;
  const std::string heading = hostLines("X.LBR:\nEntry ");
  EXPECT_EQ(both.substr(0, heading.size()), heading);
  EXPECT_NE(both.find(hostLines("bodies\n\nX.LBR:\nEntry ")),
            std::string::npos);
  EXPECT_EQ(cli({"-1", "X.LBR"}).output, hostLines("EPSON\nhplj\n"));
  EXPECT_EQ(cli({"--names", "-e", "e*", "X.LBR", "X.LBR"}).output,
            hostLines("X.LBR:\nEPSON\n\nX.LBR:\nEPSON\n"));

  // Numbers of four digits and more line up and are never shown as %.
  LibraryBuilder many;
  for (int i = 0; i < 1000; ++i) {
    many.entry({.name = "N" + std::to_string(i),
                .bodyOffset = 4 + 80 * 1000,
                .driverLength = 64});
  }
  many.writeTo(at("MANY.LBR"));
  const std::string listing = cli({"-l", "-v", "MANY.LBR"}).output;
  EXPECT_EQ(listing.find('%'), std::string::npos);
  EXPECT_NE(listing.find(hostLines("\n    1  N0        64     0   80004\n")),
            std::string::npos);
  const std::string end = hostLines(
      "\n 1000  N999      64     0   80004\n1000 entries, 0 bytes of bodies\n");
  EXPECT_EQ(listing.substr(listing.size() - end.size()), end);
}

}  // namespace
}  // namespace drvlib::testkit
