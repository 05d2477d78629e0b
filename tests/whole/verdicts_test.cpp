// What a newcomer meets first on the command line: -t's one verdict line
// per library on standard output (kept by a report redirected to a file),
// a file that is no library told in one line with its kind, and the names
// of several libraries told apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

using EveryHostVerdicts = EveryHost;

// EPSON's 10-byte body cut after 4 bytes; HPLJ has none.
std::string cutLibrary() { return twoDrivers().substr(0, 168); }

TEST_F(EveryHostVerdicts, TestWritesAVerdictForEveryLibraryOnStandardOutput) {
  put("GOOD.LBR", twoDrivers());
  put("pw", "root:x:0:0:root:/root:/bin/bash\n");
  put("CUT.LBR", cutLibrary());
  fs::create_directory(at("DIR.LBR"));
  const RunResult result =
      cli({"-t", "GOOD.LBR", "pw", "CUT.LBR", "missing.lbr", "DIR.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(
      result.output,
      hostLines("GOOD.LBR: OK, 2 drivers\n"
                "pw: not a driver library\n"
                "CUT.LBR: FAILED, 1 damaged entry\n"
                "missing.lbr: cannot be read (No such file or directory)\n"
                "DIR.LBR: cannot be read (" +
                std::string(directoryAsFileError()) +
                ")\n"
                "5 libraries: 1 OK, 4 failed\n"));
  // The details stay on standard error, one per line.
  EXPECT_EQ(
      result.errorOutput,
      hostLines("drvlib: pw: not a driver library (it looks like plain "
                "text)\n"
                "drvlib: CUT.LBR: entry 1 (EPSON): the body runs past the "
                "end of the file: 4 of 10 bytes are there\n"
                "drvlib: missing.lbr: No such file or directory\n"
                "drvlib: DIR.LBR: " +
                std::string(directoryAsFileError()) + "\n"));

  // One library: its verdict alone, the status as before.
  const RunResult one = cli({"-t", "GOOD.LBR"});
  EXPECT_EQ(one.exitStatus, 0);
  EXPECT_EQ(one.output, hostLines("GOOD.LBR: OK, 2 drivers\n"));
  const RunResult missing = cli({"-t", "missing.lbr"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.output,
            hostLines("missing.lbr: cannot be read (No such file or "
                      "directory)\n"));
  // -q leaves standard output empty and the details as they are.
  const RunResult quiet = cli({"-t", "-q", "GOOD.LBR", "CUT.LBR"});
  EXPECT_EQ(quiet.exitStatus, 1);
  EXPECT_EQ(quiet.output, "");
  EXPECT_EQ(quiet.errorOutput.substr(0, 24), "drvlib: CUT.LBR: entry 1");
}

TEST_F(EveryHostVerdicts, AFileThatIsNoLibraryIsOneLineNamingItsKind) {
  // Each kind's first bytes, then enough to make a file of 8666 bytes.
  struct Kind {
    const char* name;
    std::string start;
    const char* seen;  // what the line says it looks like, or nothing
  } const kinds[] = {
      {"t.zip", std::string("PK\x03\x04\x14\0\0\0", 8), "a ZIP archive"},
      {"t.gz", std::string("\x1f\x8b\x08\0\0\0\0\0", 8), "a gzip file"},
      {"t.7z", std::string("7z\xbc\xaf\x27\x1c\0\x04", 8), "a 7z archive"},
      {"t.rar", "Rar!\x1a\x07\x01", "a RAR archive"},
      {"t.pdf", "%PDF-1.4\n", "a PDF document"},
      {"t.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16),
       "a PNG image"},
      {"t.exe", std::string("MZ\x90\0\x03\0\0\0", 8),
       "a DOS or Windows executable"},
      {"t.elf",
       "\x7f"
       "ELF\x02\x01\x01",
       "an ELF file"},
      {"t.txt", "Dear reader,\n", "plain text"},
      // A header whose directory does not fit, and a first entry that is
      // none: control bytes in its name.
      {"t.bin", std::string("\0\0\0\x40\x01\x02\x03\x04", 8), nullptr},
  };
  for (const Kind& kind : kinds) {
    std::string bytes = kind.start;
    const bool text =
        kind.seen != nullptr && std::string(kind.seen) == "plain text";
    bytes.resize(8666, text ? 'x' : '\x01');
    put(kind.name, bytes);
    const std::string line = hostLines(
        std::string("drvlib: ") + kind.name + ": not a driver library" +
        (kind.seen ? std::string(" (it looks like ") + kind.seen + ")" : "") +
        "\n");
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{
             {kind.name}, {"-x", "-d", "out", kind.name}, {"-j", kind.name}}) {
      const RunResult result = cli(arguments);
      EXPECT_EQ(result.exitStatus, 1) << kind.name;
      EXPECT_EQ(result.output, "") << kind.name;
      EXPECT_EQ(result.errorOutput, line) << kind.name;
    }
    // --force still reads it as the dialogue would.
    const RunResult forced = cli({"--force", kind.name});
    EXPECT_EQ(forced.exitStatus, 1) << kind.name;
    EXPECT_EQ(forced.errorOutput.substr(0, line.size()), line) << kind.name;
    EXPECT_NE(
        forced.output.find(std::string("drivers in the library ") + kind.name),
        std::string::npos)
        << kind.name;
  }
  EXPECT_FALSE(fs::exists(at("out")));
  // A ZIP archive large enough to hold the directory its bytes give is
  // still no library.
  std::string zip("PK\x03\x04\x14\0\0\0", 8);
  zip.resize(100000, '\0');
  put("big.zip", zip);
  EXPECT_EQ(cli({"-t", "big.zip"}).output,
            hostLines("big.zip: not a driver library\n"));
}

TEST_F(EveryHostVerdicts, NamesOfSeveralLibrariesAreHeadedByTheirPaths) {
  put("A.LBR", twoDrivers());
  put("B.LBR", twoDrivers());
  put("pw", "root:x:0:0:root:/root:/bin/bash\n");
  const RunResult several = cli({"-1", "A.LBR", "pw", "B.LBR"});
  EXPECT_EQ(several.exitStatus, 1);
  EXPECT_EQ(several.output,
            hostLines("A.LBR:\nEPSON\nHPLJ\n\nB.LBR:\nEPSON\nHPLJ\n"));
  // One library stays bare, for shell loops.
  EXPECT_EQ(cli({"-1", "A.LBR"}).output, hostLines("EPSON\nHPLJ\n"));
}

}  // namespace
}  // namespace drvlib::testkit
