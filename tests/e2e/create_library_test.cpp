// --create end to end: a library written from driver files, checked whole
// before anything is written, and written whole or not at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/command_line_fixture.hpp"
#include "e2e/pty_driver.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"
#include "support/sanitizers.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

// A driver file: its 64-byte header (driverLength, six carried bytes, the
// short and long texts) and a body of `bodySize` bytes of `fill`.
std::string driverFile(std::string_view shortText, std::size_t bodySize,
                       char fill = 'b') {
  // The length counts the header too and is stored low byte first: a body of 10 bytes gives 74,
  // written as 4A 00, and one of 300 gives 364, written as 6C 01.
  const std::size_t length = 64 + bodySize;
  std::string bytes;
  bytes.push_back(static_cast<char>(length & 0xFF));
  bytes.push_back(static_cast<char>(length >> 8));
  bytes.append("\x01\x02\x03\x04\x05\x06", 6);
  std::string text(shortText);
  // Cut or padded to 16 bytes, so that the long text starts at offset 2 + 6 + 16 = 24, where
  // entryOf() looks for it.
  text.resize(16, '\0');
  bytes.append(text);
  bytes.append(std::string("long text of ") + std::string(shortText));
  // Fills the header up with zero bytes. The long text has the 40 bytes from 24 to 63, and its
  // first 13 go to the fixed words, so a short text of over 27 characters would lose its end here.
  bytes.resize(64, '\0');
  bytes.append(bodySize, fill);
  return bytes;
}

// The directory entry expected for a driver file: the fields are cut out of the file's own header
// at the offsets driverFile() wrote them to, so the two must change together. The caller works out
// the body's offset, as it depends on the entries and bodies before it.
EntryFields entryOf(std::string name, const std::string& driver,
                    std::int32_t bodyOffset) {
  EntryFields fields;
  // The name field is eight bytes filled up with blanks: HP is followed by six. The libraries are
  // compared byte for byte, so the filling counts.
  name.resize(8, ' ');
  fields.name = name;
  fields.bodyOffset = bodyOffset;
  fields.driverLength = static_cast<std::uint16_t>(driver.size());
  fields.carried = driver.substr(2, 6);
  fields.shortText = driver.substr(8, 16);
  fields.longText = driver.substr(24, 40);
  return fields;
}

// The names in the test's directory, temporary files included.
std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  // Does not go into subdirectories: the three inputs show up as the one name `in`.
  for (const auto& item : fs::directory_iterator(directory)) {
    names.insert(item.path().filename().string());
  }
  return names;
}

// Puts three driver files in `in` for each test and keeps their bytes in members, so that a test
// can work out the library it expects and see whether an input was touched. The names differ in
// case, and one has no extension.
class CreateLibrary : public CommandLine {
 protected:
  // gtest makes a new fixture object for each test and its members are set before this runs, so
  // the strings are ready to be written.
  void SetUp() override {
    CommandLine::SetUp();
    fs::create_directories(at("in"));
    writeFileBytes(at("in/epson.dvr"), epson_);
    writeFileBytes(at("in/Hp.Dvr"), hp_);
    writeFileBytes(at("in/r200"), r200_);
  }

  // The library of the three files above, in that order.
  std::string threeDrivers() const {
    // The header's 4 bytes and three entries of 80 put the first body at 244. EPSON's 10 bytes end
    // at 254. HP has no body, so it takes that offset without moving it on, and R200's 300 bytes
    // start there too, which makes 554 bytes in all.
    LibraryBuilder builder;
    builder.entry(entryOf("EPSON", epson_, 244))
        .entry(entryOf("HP", hp_, 254))
        .entry(entryOf("R200", r200_, 254));
    // The first 64 bytes of each file are in its directory entry already, so just the rest is a
    // body. HP is left out, having nothing after its header.
    builder.body(epson_.substr(64)).body(r200_.substr(64));
    return builder.bytes();
  }

  // The order of the operands is the order of the entries, so this list has to match
  // threeDrivers().
  const std::vector<std::string> inputs_ = {"in/epson.dvr", "in/Hp.Dvr",
                                            "in/r200"};
  // The files are 74, 64 and 364 bytes: a short body, none at all, and one whose length needs both
  // bytes of driverLength. A change of size here moves the offsets in threeDrivers().
  std::string epson_ = driverFile("Epson FX", 10, 'e');
  std::string hp_ = driverFile("HP LaserJet", 0);
  std::string r200_ = driverFile("R200", 300, 'r');
};

std::vector<std::string> concat(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST_F(CreateLibrary, WritesThePlainLayoutInTheOrderGiven) {
  const RunResult made = cli(concat({"--create", "NEW.LBR", "-v"}, inputs_));
  EXPECT_EQ(made.exitStatus, 0) << made.errorOutput;
  EXPECT_EQ(made.output, "");
  // The entry name is the file's name in capitals, without directory or extension. These lines go
  // to standard error, which leaves standard output free for the library that "-" writes there.
  EXPECT_EQ(made.errorOutput,
            "EPSON (from in/epson.dvr)\nHP (from in/Hp.Dvr)\n"
            "R200 (from in/r200)\n");
  EXPECT_EQ(fileBytes(at("NEW.LBR")), threeDrivers());
  // Comparing the whole set of names also catches a temporary file left behind.
  EXPECT_EQ(namesIn(dir()), (std::set<std::string>{"NEW.LBR", "in"}));
  // What it holds unpacks as the files it came from.
  const RunResult checked = cli({"-t", "NEW.LBR"});
  EXPECT_EQ(checked.output, "NEW.LBR: OK, 3 drivers\n");
  // "-" writes the same bytes to standard output, and no file.
  const RunResult piped = cli(concat({"--create", "-"}, inputs_));
  EXPECT_EQ(piped.exitStatus, 0);
  EXPECT_EQ(piped.output, threeDrivers());
  EXPECT_EQ(piped.errorOutput, "");
}

TEST_F(CreateLibrary, ReplacesAnExistingLibraryUnlessNoClobber) {
  writeFileBytes(at("OLD.LBR"), "old bytes");
  const RunResult kept =
      cli(concat({"--create", "OLD.LBR", "-n", "-v"}, inputs_));
  // A skipped library is no failure. The -v lines are missing too: the skip is the one thing
  // reported.
  EXPECT_EQ(kept.exitStatus, 0);
  EXPECT_EQ(kept.errorOutput, "drvlib: OLD.LBR: skipping existing file\n");
  EXPECT_EQ(fileBytes(at("OLD.LBR")), "old bytes");
  const RunResult replaced = cli(concat({"--create", "OLD.LBR"}, inputs_));
  EXPECT_EQ(replaced.exitStatus, 0);
  EXPECT_EQ(replaced.errorOutput, "");
  EXPECT_EQ(fileBytes(at("OLD.LBR")), threeDrivers());
}

// Every input is checked before anything is written: each bad one is
// reported by name, and no library and no temporary file is left.
struct BadInputRow {
  const char* name;
  // Written before the run, as pairs of name and bytes. A name may have directories in it.
  std::vector<std::pair<std::string, std::string>> files;
  // Given after OK.DVR, so the bad files come second or later.
  std::vector<std::string> operands;
  // The whole of standard error, so an extra report fails the row as well.
  std::string report;
  // gtest finds this by argument lookup and prints the row's name instead of a dump of its bytes.
  friend void PrintTo(const BadInputRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class CreateFromBadInput : public CommandLine,
                           public ::testing::WithParamInterface<BadInputRow> {};

TEST_P(CreateFromBadInput, IsReportedAndWritesNothing) {
  // A sound first input: one good driver must not get a library written when another is bad. It
  // also holds the entry name OK that the SharedName row runs into.
  writeFileBytes(at("OK.DVR"), driverFile("fine", 5));
  for (const auto& [name, bytes] : GetParam().files) {
    fs::create_directories(at(name).parent_path());
    writeFileBytes(at(name), bytes);
  }
  // With a library already there, "writes nothing" can be seen from its bytes staying the same.
  writeFileBytes(at("NEW.LBR"), "kept");
  const RunResult made =
      cli(concat({"--create", "NEW.LBR", "OK.DVR"}, GetParam().operands));
  EXPECT_EQ(made.exitStatus, 1);
  EXPECT_EQ(made.errorOutput, GetParam().report);
  EXPECT_EQ(fileBytes(at("NEW.LBR")), "kept");
  for (const auto& item : fs::recursive_directory_iterator(dir())) {
    EXPECT_EQ(item.path().filename().string().find(".drvlib-"),
              std::string::npos);
  }
}

// Overwrites the two length bytes and leaves the size alone, so the header can be made to disagree
// with the file. The driver must have at least two bytes.
std::string withLength(std::string driver, std::uint16_t length) {
  driver[0] = static_cast<char>(length & 0xFF);
  driver[1] = static_cast<char>(length >> 8);
  return driver;
}

// Each row breaks one rule, apart from the last, which has two bad files reported in operand
// order. TooLong is 64 + 32704 = 32768 bytes, one above the limit, and its length field says the
// same, so size and header agree and the limit alone is met. LengthDisagrees is 64 + 10 = 74 bytes
// with 70 in the header. SharedName lies in another directory and in another case, and still gives
// OK. Directory gets its SUB.DVR as the parent of the file x.
INSTANTIATE_TEST_SUITE_P(
    E2e, CreateFromBadInput,
    ::testing::Values(
        BadInputRow{"NameTooLong",
                    {{"ABCDEFGHI.DVR", driverFile("x", 0)}},
                    {"ABCDEFGHI.DVR"},
                    "drvlib: ABCDEFGHI.DVR: gives an entry name of 9 "
                    "characters; at most 8\n"},
        BadInputRow{"RefusedName",
                    {{"A+B.DVR", driverFile("x", 0)}},
                    {"A+B.DVR"},
                    "drvlib: A+B.DVR: gives an entry name the name rules "
                    "refuse\n"},
        BadInputRow{"DeviceName",
                    {{"d/Nul.dvr", driverFile("x", 0)}},
                    {"d/Nul.dvr"},
                    "drvlib: d/Nul.dvr: gives an entry name that names a "
                    "device\n"},
        BadInputRow{"SharedName",
                    {{"d/ok.dvr", driverFile("x", 0)}},
                    {"d/ok.dvr"},
                    "drvlib: d/ok.dvr: gives the entry name OK, as OK.DVR "
                    "does\n"},
        BadInputRow{"Short",
                    {{"SHORT.DVR", std::string(63, 'x')}},
                    {"SHORT.DVR"},
                    "drvlib: SHORT.DVR: is 63 bytes, shorter than a driver's "
                    "64-byte header\n"},
        BadInputRow{"LengthDisagrees",
                    {{"WRONG.DVR", withLength(driverFile("x", 10), 70)}},
                    {"WRONG.DVR"},
                    "drvlib: WRONG.DVR: is 74 bytes, but its driverLength "
                    "says 70\n"},
        BadInputRow{"TooLong",
                    {{"HUGE.DVR", withLength(driverFile("x", 32704), 0x8000)}},
                    {"HUGE.DVR"},
                    "drvlib: HUGE.DVR: is 32768 bytes, longer than the 32767 "
                    "a driver can be\n"},
        BadInputRow{"Missing",
                    {},
                    {"GONE.DVR"},
                    "drvlib: GONE.DVR: No such file or directory\n"},
        BadInputRow{"Directory",
                    {{"SUB.DVR/x", ""}},
                    {"SUB.DVR"},
                    "drvlib: SUB.DVR: Is a directory\n"},
        BadInputRow{
            "EachOneReported",
            {{"SHORT.DVR", ""}, {"TOOLONGNAME.DVR", driverFile("x", 0)}},
            {"SHORT.DVR", "TOOLONGNAME.DVR"},
            "drvlib: SHORT.DVR: is 0 bytes, shorter than a driver's "
            "64-byte header\n"
            "drvlib: TOOLONGNAME.DVR: gives an entry name of 11 "
            "characters; at most 8\n"}),
    rowName<BadInputRow>);

// The library is none of the files it is made from, nor standard output's
// file: refused as a usage problem before anything is read or written.
TEST_F(CreateLibrary, IsNoneOfItsInputsNorStandardOutput) {
  // The same file under another spelling: comparing the operands as text would miss it, and r200
  // would be replaced by a library made from it.
  const RunResult input = cli(concat({"--create", "in/./r200"}, inputs_));
  EXPECT_EQ(input.exitStatus, 2);
  EXPECT_EQ(input.errorOutput,
            "drvlib: in/./r200: is also a driver file (in/r200)\n");
  EXPECT_EQ(fileBytes(at("in/r200")), r200_);

  writeFileBytes(at("L.json"), "{\"entries\":[]}");
  fs::create_directories(at("D"));
  const RunResult json =
      cli({"--create", "./L.json", "--from-json", "L.json", "D"});
  EXPECT_EQ(json.exitStatus, 2);
  EXPECT_EQ(json.errorOutput, "drvlib: ./L.json: is also the JSON (L.json)\n");

  writeFileBytes(at("OUT.LBR"), "kept");
  // The output is appended with >> because a plain > would have the shell empty OUT.LBR before the
  // program starts, and "kept" would be gone whatever the program did. The exit status goes to a
  // file, as the shell's own is that of the echo.
  const std::string command = "cd '" + dir().string() + "' && '" +
                              DRVLIB_BINARY +
                              "' --create OUT.LBR in/r200 >> OUT.LBR 2>err; "
                              "echo $? > status";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(fileBytes(at("status")), "2\n");
  EXPECT_EQ(fileBytes(at("err")), "drvlib: OUT.LBR: is also standard output\n");
  EXPECT_EQ(fileBytes(at("OUT.LBR")), "kept");
}

TEST_F(CreateLibrary, RefusesATerminalAsStandardOutput) {
  // The driver gives the run a terminal for its output and collects standard error apart from it,
  // so the message can be compared exactly.
  PtyDriver driver(dir(), {.arguments = {"--create", "-", "in/r200"}});
  EXPECT_EQ(driver.waitForExit(), 2);
  EXPECT_EQ(driver.errorOutput(),
            "drvlib: standard output is a terminal; the library is not "
            "written there\n");
}

// A full disk (a file-size limit) leaves the old library as it was, and no
// temporary file.
TEST_F(CreateLibrary, AFullDiskLeavesTheOldLibraryAndNoTemporaryFile) {
  writeFileBytes(at("NEW.LBR"), "old");
  // The library takes 554 bytes, so a limit of 300 is met partway through. The report names
  // NEW.LBR, the file asked for, and no temporary name.
  const RunResult made = cli(concat({"--create", "NEW.LBR"}, inputs_),
                             RunOptions{.fileSizeLimit = 300});
  EXPECT_EQ(made.exitStatus, 1);
  EXPECT_EQ(made.errorOutput, "drvlib: NEW.LBR: File too large\n");
  EXPECT_EQ(fileBytes(at("NEW.LBR")), "old");
  EXPECT_EQ(namesIn(dir()), (std::set<std::string>{"NEW.LBR", "in"}));
}

// A break while the library is being written: status 130, and neither the
// library nor its temporary file.
TEST_F(CreateLibrary, ABreakWhileWritingLeavesNothing) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "the leak checker ends a traced process with a failure";
  }
  // A trial run on `true` tells whether strace is there and allowed to trace, before the real
  // command relies on it.
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed or may not trace here";
  }
  // Held back in the first write into the temporary file until the signal
  // goes in (a bounded wait of 20 s at most).
  const std::string held =
      "grep -q '^" + std::to_string(SYS_pwrite64) + " ' /proc/$run/syscall";
  // strace holds the first pwrite64 back for 3 s, and the loop waits until /proc shows the run
  // inside that call, trying at most 2000 times 0.01 s. A shell without job control starts
  // background commands with SIGINT ignored, which the program would inherit, so env sets it back
  // to the default. setsid and env replace themselves, so $! is strace and its child is the run:
  // the signal goes to that child, not to strace. strace ends with the status of the program it
  // traced, which `wait` passes on to the status file.
  const std::string command =
      "cd '" + dir().string() +
      "' && { env --default-signal=INT setsid strace -f -o /dev/null "
      "-e inject=pwrite64:delay_enter=3s:when=1 '" +
      DRVLIB_BINARY +
      "' --create NEW.LBR in/epson.dvr in/r200 2>/dev/null & tracer=$!; n=0; "
      "until run=$(pgrep -P $tracer) && " +
      held +
      " 2>/dev/null || [ $n -ge 2000 ]; do sleep 0.01; n=$((n+1)); done; "
      "kill -INT $run; wait $tracer; echo $? > status; }";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(fileBytes(at("status")), "130\n");
  EXPECT_EQ(namesIn(dir()), (std::set<std::string>{"in", "status"}));
}

// The files are found as -x names them, in any case; each is checked
// against its entry in the JSON, and one that differs writes nothing.
TEST_F(CommandLine, FromJsonChecksEachFileAgainstItsEntry) {
  LibraryBuilder builder = epsonAndHplj();
  // A value in the library's own header, which no driver file carries: the new library can match
  // byte for byte only if this comes from the JSON.
  builder.headerWord0(0xBEEF);
  builder.writeTo(at("A.LBR"));
  const RunResult json = cli({"-j", "A.LBR"});
  writeFileBytes(at("L.json"), json.output);
  // Two lines of -j in one file, for the refusal further down.
  writeFileBytes(at("L2.json"), json.output + json.output);
  ASSERT_EQ(cli({"-x", "-d", "D", "A.LBR"}).exitStatus, 0);
  // The lookup has to find this file though its case is not the one -x wrote.
  fs::rename(at("D/EPSON.DVR"), at("D/epson.dvr"));
  const RunResult made =
      cli({"--create", "N.LBR", "--from-json", "L.json", "D"});
  EXPECT_EQ(made.exitStatus, 0) << made.errorOutput;
  EXPECT_EQ(fileBytes(at("N.LBR")), builder.bytes());
  // The JSON through a pipe, as process substitution gives it.
  const std::string piped = "cd '" + dir().string() + "' && bash -c \"'" +
                            DRVLIB_BINARY +
                            "' --create P.LBR --from-json <(cat L.json) D\"";
  // system() uses sh, which need not know <(...), so bash runs the command. The JSON then is a
  // pipe, which cannot be rewound or read a second time.
  ASSERT_EQ(std::system(piped.c_str()), 0);
  EXPECT_EQ(fileBytes(at("P.LBR")), builder.bytes());

  std::string changed = *fileBytes(at("D/epson.dvr"));
  // Offset 8 follows the length's 2 bytes and the 6 carried ones. Flipping a bit keeps the size,
  // so the length check still passes and the comparison with the entry is reached.
  changed[8] ^= 1;   // shortText
  // Offset 70 is the seventh byte of the body. The report below names shortText alone, as the JSON
  // has nothing to compare a body with.
  changed[70] ^= 1;  // the body: not in the JSON
  writeFileBytes(at("D/epson.dvr"), changed);
  // Takes the second entry's file away, so that one run has two different problems and must report
  // both.
  fs::rename(at("D/HPLJ.DVR"), at("D/HPLJ.DVR.kept"));
  const RunResult refused =
      cli({"--create", "M.LBR", "--from-json", "L.json", "D"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.errorOutput,
            "drvlib: D/epson.dvr: differs from entry 1 of L.json in "
            "shortText\n"
            "drvlib: D/HPLJ.DVR: No such file or directory\n");
  const RunResult two =
      cli({"--create", "M.LBR", "--from-json", "L2.json", "D"});
  EXPECT_EQ(two.errorOutput,
            "drvlib: L2.json: holds 2 lines of -j; --from-json takes one "
            "library's\n");
  EXPECT_FALSE(fs::exists(at("M.LBR")));

  // A name from the JSON never reaches outside DIR.
  writeFileBytes(at("UP.DVR"), *fileBytes(at("D/HPLJ.DVR.kept")));
  std::string up = json.output;
  // The name is given as the hex of its eight bytes: four letters and four zero bytes. The
  // replacement spells ../UP in five bytes and three zeros, so the field keeps its length.
  const std::string hplj = "\"driverName\":\"68706c6a00000000\"";
  // Without a match, replace() would be given npos and throw; the assertion ends the test with a
  // clear failure first.
  ASSERT_NE(up.find(hplj), std::string::npos);
  up.replace(up.find(hplj), hplj.size(), "\"driverName\":\"2e2e2f5550000000\"");
  writeFileBytes(at("UP.json"), up);
  const RunResult outside =
      cli({"--create", "M.LBR", "--from-json", "UP.json", "D"});
  EXPECT_EQ(outside.exitStatus, 1);
  // Looked for within the output, since epson.dvr still differs from its entry and may be reported
  // as well.
  EXPECT_NE(outside.errorOutput.find(
                "drvlib: UP.json: entry 2: the name \"../UP\" names no "
                "driver file\n"),
            std::string::npos)
      << outside.errorOutput;
  EXPECT_FALSE(fs::exists(at("M.LBR")));
}

// A directory counts at most 32767 entries: one more is refused before any
// file is read.
TEST_F(CommandLine, CreateTakesAtMost32767Entries) {
  // The longest name made below, N32766, has six characters, and each file is a bare 64-byte
  // header, so the number of entries is the one limit in play.
  std::vector<std::string> arguments = {"--create", "N.LBR"};
  const std::string driver = driverFile("", 0);
  for (int i = 0; i < 32767; ++i) {
    arguments.push_back("N" + std::to_string(i));
    writeFileBytes(at(arguments.back()), driver);
  }
  const RunResult most = cli(arguments);
  // The report is cut to 200 characters, as a failure might name thousands of files.
  EXPECT_EQ(most.exitStatus, 0) << most.errorOutput.substr(0, 200);
  EXPECT_EQ(cli({"-t", "N.LBR"}).output, "N.LBR: OK, 32767 drivers\n");
  // This file does not exist. The report gives the count and says nothing of a missing file, which
  // shows that the count is checked first.
  arguments.push_back("MISSING");
  const RunResult tooMany = cli(arguments);
  EXPECT_EQ(tooMany.exitStatus, 1);
  EXPECT_EQ(tooMany.errorOutput,
            "drvlib: N.LBR: 32768 entries; a library holds at most 32767; not "
            "written\n");
}

TEST_F(CreateLibrary, UsageProblemsAreStatusTwo) {
  // --create beside another mode (-x, -t, -j), --create without a driver file, and --from-json
  // without --create.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{
           {"--create", "N.LBR", "-x", "in/r200"},
           {"--create", "N.LBR", "-t", "in/r200"},
           {"-j", "--create", "N.LBR", "in/r200"},
           {"--create", "N.LBR"},
           {"--from-json", "L.json", "in"}}) {
    const RunResult refused = cli(arguments);
    EXPECT_EQ(refused.exitStatus, 2) << arguments[2];
    EXPECT_NE(refused.errorOutput.find("Try 'drvlib --help'"),
              std::string::npos);
  }
  // Checked once after the loop: no row may have left a library behind.
  EXPECT_FALSE(fs::exists(at("N.LBR")));
}

}  // namespace
}  // namespace drvlib::testkit
