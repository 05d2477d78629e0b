/*
 * Tests how a name becomes directories to walk and then a refusal, a device or a host entry.
 * Tables of cases go through expectResolution, which resolves each name on the default drive and
 * uses flat to lay the variant out as fields to compare. Two tests bring a DriveState of their own
 * to follow current directories. The last one holds DirectoryResolution, which prepares its
 * directory once, against resolveName on the joined name.
 */
#include "files/name_resolution.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace drvlib::files {
namespace {

// One row: a name, the access, and what must come out. Each row fills one of failure, device and
// fileName; the others must come out empty, so a name resolved to the wrong kind fails too.
struct ResolutionCase {
  std::string_view name;
  Access access;
  std::vector<std::string> directories;
  std::optional<FailureCode> failure;
  std::optional<FileKind> device;
  std::string fileName;
};

constexpr Access kBin = Access::kBinary;
// Stands for every access but kBinary, the only one resolveName tells apart.
constexpr Access kOut = Access::kOutput;

// What a name names, one field per alternative.
struct Flat {
  std::optional<FailureCode> failure;
  std::optional<FileKind> device;
  std::string fileName;
};

// Leaves out walksFirst, which the tests check through walksDirectories.
Flat flat(const Named& named) {
  if (const auto* refusal = std::get_if<Refusal>(&named)) {
    return {refusal->failure, {}, {}};
  }
  if (const auto* device = std::get_if<Device>(&named)) {
    return {{}, device->kind, {}};
  }
  return {{}, {}, std::get<HostEntry>(named).name};
}

void expectResolution(const ResolutionCase& c) {
  // With no DriveState given, the current drive is C: at its root, so a relative name walks the
  // same directories as a rooted one.
  const Resolution r = resolveName(c.name, c.access);
  const std::string label =
      std::string(c.name) + (c.access == kBin ? " (binary)" : " (output)");
  const Flat named = flat(r.named);
  EXPECT_EQ(r.directory.directories, c.directories) << label;
  EXPECT_EQ(named.failure, c.failure) << label;
  EXPECT_EQ(named.device, c.device) << label;
  EXPECT_EQ(named.fileName, c.fileName) << label;
  // A name that walks nothing has no directories to walk.
  if (!walksDirectories(r.named)) {
    EXPECT_TRUE(r.directory.directories.empty()) << label;
  }
}

TEST(ResolveName, HostPathsBelowTheRoot) {
  // Names are upper-cased and fitted to 8 + 3: "abcdefghijk" is split after the 8th character into
  // ABCDEFGH.IJK. In "r200\.\x\..\epson.dvr" the ".." takes x away again, which leaves R200 alone
  // to walk.
  const ResolutionCase cases[] = {
      {"R200\\EPSON.DVR", kBin, {"R200"}, {}, {}, "EPSON.DVR"},
      {"c:\\lib\\a.lbr", kBin, {"LIB"}, {}, {}, "A.LBR"},
      {"\\LIB/A.LBR", kOut, {"LIB"}, {}, {}, "A.LBR"},
      {"r200\\.\\x\\..\\epson.dvr", kBin, {"R200"}, {}, {}, "EPSON.DVR"},
      {"r2xx\\name    .dvr", kBin, {"R2XX"}, {}, {}, "NAME.DVR"},
      {"r2xx\\my file.cod", kBin, {"R2XX"}, {}, {}, "MY FILE.COD"},
      {"abcdefghijk", kOut, {}, {}, {}, "ABCDEFGH.IJK"},
      {"a\\b\\c\\tttt.lbr", kBin, {"A", "B", "C"}, {}, {}, "TTTT.LBR"},
      // A device name needs a name of its own: CONX and NULL are files.
      {"conx", kBin, {}, {}, {}, "CONX"},
      {"null.lst", kOut, {}, {}, {}, "NULL.LST"},
  };
  for (const ResolutionCase& c : cases) expectResolution(c);
}

TEST(ResolveName, RefusalsBeforeAndAfterTheDirectories) {
  // "con:.lst" has its colon fourth, not fifth, so it is no device of the system and the colon
  // refuses it. "c:" comes to the root, with no part left to name a file. "d:\x" fails because the
  // default DriveState has no otherDrive to ask.
  const ResolutionCase cases[] = {
      {"..\\x", kBin, {}, FailureCode::kBadFileName, {}, ""},
      {"a.b.c", kOut, {}, FailureCode::kBadFileName, {}, ""},
      {"con:.lst", kOut, {}, FailureCode::kBadFileName, {}, ""},
      {"d:\\x", kBin, {}, FailureCode::kDeviceUnavailable, {}, ""},
      {"\\", kOut, {}, FailureCode::kPathFileAccessError, {}, ""},
      {"c:", kBin, {}, FailureCode::kPathFileAccessError, {}, ""},
      {"con", kBin, {}, FailureCode::kBadFileMode, {}, ""},
      {"aux.lst", kOut, {}, FailureCode::kDeviceUnavailable, {}, ""},
      // The directories in front of a reserved name are walked first.
      {"sub\\prn", kBin, {"SUB"}, FailureCode::kDeviceUnavailable, {}, ""},
      {"sub\\con.dvr", kBin, {"SUB"}, FailureCode::kBadFileMode, {}, ""},
  };
  for (const ResolutionCase& c : cases) expectResolution(c);
}

TEST(ResolveName, DevicesByAccess) {
  // For binary access a system device is refused before the text after its colon is looked at, so
  // "LPT1:.lst" gives kBadFileMode; for output that text is ".lst", neither empty nor BIN, and
  // gives kBadFileName. NUL is a device for both accesses, and blanks behind it do not hide it.
  const ResolutionCase cases[] = {
      {"con", kOut, {}, {}, FileKind::kScreen, ""},
      {"CON.dta", kOut, {}, {}, FileKind::kScreen, ""},
      {"nodir\\con.lst", kOut, {"NODIR"}, {}, FileKind::kScreen, ""},
      {"nul.lst", kOut, {}, {}, FileKind::kNull, ""},
      {"r2xx\\NUL     .dvr", kBin, {"R2XX"}, {}, FileKind::kNull, ""},
      {"scrn:", kOut, {}, {}, FileKind::kWrappedScreen, ""},
      {"scrn:.lst", kOut, {}, {}, FileKind::kWrappedScreen, ""},
      {"Cons:x", kOut, {}, {}, FileKind::kStandardOutput, ""},
      {"scrn:", kBin, {}, FailureCode::kBadFileMode, {}, ""},
      {"cons:", kBin, {}, FailureCode::kBadFileMode, {}, ""},
      {"kybd:", kBin, {}, FailureCode::kBadFileMode, {}, ""},
      {"kybd:", kOut, {}, FailureCode::kBadFileMode, {}, ""},
      {"pipe:", kBin, {}, FailureCode::kDeviceUnavailable, {}, ""},
      {"pipe:", kOut, {}, FailureCode::kDeviceUnavailable, {}, ""},
      {"lpt1:", kBin, {}, FailureCode::kBadFileMode, {}, ""},
      {"lpt1:", kOut, {}, FailureCode::kDeviceUnavailable, {}, ""},
      {"lpt3:bin", kOut, {}, FailureCode::kDeviceUnavailable, {}, ""},
      {"LPT1:.lst", kBin, {}, FailureCode::kBadFileMode, {}, ""},
      {"LPT1:.lst", kOut, {}, FailureCode::kBadFileName, {}, ""},
      {"com1:9600", kBin, {}, FailureCode::kBadFileMode, {}, ""},
      {"com2:9600", kOut, {}, FailureCode::kDeviceUnavailable, {}, ""},
  };
  for (const ResolutionCase& c : cases) expectResolution(c);
}

TEST(ResolveName, TakesTheDrivesCurrentDirectory) {
  const DriveState drive{'C', "\\WORK", {}};
  // Prepared as "\WORK\r2xx\a.dvr"; the leading separator of the second name below keeps WORK out.
  const Resolution relative = resolveName("r2xx\\a.dvr", kBin, drive);
  EXPECT_EQ(relative.directory.directories,
            (std::vector<std::string>{"WORK", "R2XX"}));
  EXPECT_EQ(flat(relative.named).fileName, "A.DVR");
  const Resolution absolute = resolveName("\\a.dvr", kBin, drive);
  EXPECT_TRUE(absolute.directory.directories.empty());
  EXPECT_EQ(flat(absolute.named).fileName, "A.DVR");
}

// A host with drives of its own: another drive's names start from its own
// current directory, or from its root; a drive the host lacks is
// "Device unavailable", and the current drive keeps its directory.
TEST(ResolveName, TakesAnotherDrivesOwnCurrentDirectory) {
  const DriveState drive{'C', "\\WORK", [](char letter) {
                           return letter == 'D'
                                      ? std::optional<std::string>("\\LOTUS")
                                      : std::nullopt;
                         }};
  const Resolution relative = resolveName("d:tttt", kBin, drive);
  EXPECT_EQ(relative.directory.drive, 'D');
  EXPECT_EQ(relative.directory.directories, std::vector<std::string>{"LOTUS"});
  EXPECT_EQ(flat(relative.named).fileName, "TTTT");
  const Resolution rooted = resolveName("D:\\abc\\x.lst", kOut, drive);
  EXPECT_EQ(rooted.directory.drive, 'D');
  EXPECT_EQ(rooted.directory.directories, std::vector<std::string>{"ABC"});
  EXPECT_EQ(flat(rooted.named).fileName, "X.LST");
  // Prepared as "\LOTUS\..\r200\a.dvr": the ".." takes LOTUS away and leaves the root of D:.
  const Resolution up = resolveName("d:..\\r200\\a.dvr", kBin, drive);
  EXPECT_EQ(up.directory.directories, std::vector<std::string>{"R200"});
  EXPECT_EQ(flat(resolveName("q:x", kBin, drive).named).failure,
            FailureCode::kDeviceUnavailable);
  // The letter is the current drive's, so the function is not asked; its nullopt for C would
  // refuse the name.
  const Resolution current = resolveName("c:x", kBin, drive);
  EXPECT_EQ(current.directory.drive, 'C');
  EXPECT_EQ(current.directory.directories, std::vector<std::string>{"WORK"});
}

// A file of a directory resolved once is what the whole name resolves to,
// for every directory the dialogue may be given: its refusals, devices,
// length limit (which counts the directory's part) and host names alike.
TEST(DirectoryResolution, GivesWhatTheWholeNameGives) {
  // 113 characters. With "C:\" in front and a separator behind, the directory counts 117 of the
  // 129 allowed, so a file name of 12 such as "ABCDEFGH.dvr" just fits and "ABCDEFGHI.dvr" with 13
  // is over. Cut to 105 characters, it leaves room for 20.
  const std::string longDirectory =
      "A\\" + std::string(110, 'B').insert(8, "\\");
  // clang-format off
  const std::vector<std::string> directories = {
      "r200",      "R200\\SUB", "\\r200",    "c:r200",   "C:\\R200",
      "d:r200",    "",          "r200\\",    ".",        "..",
      "r2|0",      "x\\..",     "a.b.c",     "ABCDEFGHIJKL", "my dir",
      "r200\\...", "NUL",       "SCRN:",     "LPT1:",    "scrn:x",
      "abc.",      "  ",        "r200/sub/", longDirectory,
      longDirectory.substr(0, 105)};
  // "        .dvr" is not refused for its blanks: the extension is left, and it becomes ".DVR".
  // "AB.dvrx" is cut to AB.DVR, while "ABCDEFGHI.dvr" would need a second dot and is refused.
  const std::vector<std::string> fileNames = {
      "ABC     .dvr", "abc.cod", "NUL     .dvr", "con.cod", "AUX     .dvr",
      "        .dvr", "ABCDEFGH.dvr", "A B     .cod", "ABCDEFGHIJ", "a.b.c",
      "x...y", "A|B.dvr", std::string("A\x01B.dvr"), "LPT1.cod", "a.b",
      "ABCDEFGHI.dvr", "AB.dvrx", "ab .c", "a!~#.{}_"};
  // clang-format on
  for (const Access access : {kBin, kOut}) {
    for (const std::string& directory : directories) {
      const DirectoryResolution resolution(directory, access);
      for (const std::string& fileName : fileNames) {
        const std::string whole = directory + "\\" + fileName;
        SCOPED_TRACE(whole + (access == kBin ? " (binary)" : " (output)"));
        const Resolution expected = resolveName(whole, access);
        const Named got = resolution.resolve(fileName);
        EXPECT_EQ(flat(got).failure, flat(expected.named).failure);
        EXPECT_EQ(flat(got).device, flat(expected.named).device);
        EXPECT_EQ(flat(got).fileName, flat(expected.named).fileName);
        // The directories walked first, from the same drive's root.
        EXPECT_EQ(walksDirectories(got), walksDirectories(expected.named));
        // A refusal that walks nothing comes with no directories from resolveName, while
        // directory() still holds its own: for "r200" and "a.b.c", none against R200.
        if (walksDirectories(got)) {
          EXPECT_EQ(resolution.directory().directories,
                    expected.directory.directories);
          EXPECT_EQ(resolution.directory().drive, expected.directory.drive);
        }
      }
    }
  }
}

}  // namespace
}  // namespace drvlib::files
