/*
 * Runs names and a current directory through prepareName and checks what comes back: the failure,
 * the prepared text, parts, reserved device and host components. Most tests loop over a table of
 * cases through the local prepare helper; a few build names of an exact length to meet the limit
 * on the absolute form. The failure is checked before the prepared fields are read. An ASSERT
 * returns from its test, so a row that fails one leaves the later rows untried.
 */
#include "files/name_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drvlib::files {
namespace {

// Prepares on drive C, the only drive there is.
NameResult prepare(std::string_view name, std::string_view directory) {
  return prepareName(name, 'C', directory);
}

// The directory goes in rooted but without a drive; the text expected back is the whole absolute
// path, drive included.
struct AcceptedCase {
  std::string name;
  std::string directory;
  std::string text;
};

// In "..\x" under \WORK the joined form is C:\WORK\..\x; ".." takes WORK away and C:\X is left. An
// overlong part is split, not refused: ABCDEFGHIJKLMN gives the name ABCDEFGH and the extension
// IJK, and LMN is lost.
TEST(PrepareName, AcceptedNamesGiveTheirPreparedText) {
  const std::vector<AcceptedCase> cases = {
      // Made absolute with the current directory, or not.
      {"abc", "\\WORK", "C:\\WORK\\ABC"},
      {"abc", "\\", "C:\\ABC"},
      {"\\abc", "\\WORK", "C:\\ABC"},
      {"/abc", "\\WORK", "C:\\ABC"},
      {"c:\\lib\\x.LBR", "\\WORK", "C:\\LIB\\X.LBR"},
      {"C:abc", "\\WORK", "C:\\WORK\\ABC"},
      {"c:", "\\WORK", "C:\\WORK"},
      {"\\", "\\WORK", "C:\\"},
      // Only a..z change case.
      {"r2xx\\NAME    .dvr", "\\WORK", "C:\\WORK\\R2XX\\NAME    .DVR"},
      {"Mixed\xE9.Ab", "\\", "C:\\MIXED\xE9.AB"},
      // Separators, empty steps, "." and "..".
      {"a/b\\c", "\\", "C:\\A\\B\\C"},
      {"a//b\\\\c\\", "\\", "C:\\A\\B\\C"},
      {".\\a\\.\\b\\.", "\\WORK", "C:\\WORK\\A\\B"},
      {"..\\x", "\\WORK", "C:\\X"},
      {"a\\..\\b", "\\WORK", "C:\\WORK\\B"},
      {"..", "\\WORK", "C:\\"},
      {"c:\\a\\b\\..\\..\\c", "\\WORK", "C:\\C"},
      // The split after the 8th character and the 3-character extension.
      {"ABCDEFGHIJ", "\\", "C:\\ABCDEFGH.IJ"},
      {"ABCDEFGH", "\\", "C:\\ABCDEFGH"},
      {"ABCDEFGHIJKLMN", "\\", "C:\\ABCDEFGH.IJK"},
      {"abc.lbrx", "\\", "C:\\ABC.LBR"},
      {"longdirectory\\x", "\\", "C:\\LONGDIRE.CTO\\X"},
      {"ABC.", "\\", "C:\\ABC."},
      // Blanks stand anywhere and stay.
      {" my dir \\ x . y ", "\\", "C:\\ MY DIR \\ X . Y "},
      {"        .DVR", "\\", "C:\\        .DVR"},
      // Characters from 0x7F up are not refused.
      {"\x7F\xFF", "\\", "C:\\\x7F\xFF"},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\" in \"" + c.directory + "\"");
    const NameResult result = prepare(c.name, c.directory);
    ASSERT_FALSE(result.failure.has_value());
    EXPECT_EQ(result.prepared.text, c.text);
    EXPECT_EQ(result.prepared.drive, 'C');
  }
}

// The directory can decide the outcome: ".." is refused in the root, while the table above accepts
// it in \WORK.
struct RefusedCase {
  std::string name;
  std::string directory;
  FailureCode failure;
};

// "ABCDEFGHI." shows that an inserted dot counts: the ninth character opens an extension,
// ABCDEFGH.I, so the dot that was typed is the second one.
TEST(PrepareName, RefusedNamesGiveTheirFailure) {
  constexpr FailureCode kBad = FailureCode::kBadFileName;
  const std::vector<RefusedCase> cases = {
      // Another drive, in either case, even when the rest is bad too.
      {"d:\\x", "\\", FailureCode::kDeviceUnavailable},
      {"a:x", "\\WORK", FailureCode::kDeviceUnavailable},
      {"Z:*?", "\\", FailureCode::kDeviceUnavailable},
      // ".." above the root.
      {"..", "\\", kBad},
      {"..\\..\\x", "\\WORK", kBad},
      {"\\..\\x", "\\WORK", kBad},
      {"a\\..\\..", "\\", kBad},
      // A second dot, the inserted one included.
      {"list.txt.lst", "\\", kBad},
      {"REPORT.TXT.lst", "\\", kBad},
      {"DRIVERS.LB.LBR", "\\", kBad},
      {"ABCDEFGHIJ.lst", "\\", kBad},
      {"ABCDEFGHI.", "\\", kBad},
      {"a.b.\\x", "\\", kBad},
      // A part that begins with a dot and goes on; three dots in a row.
      {".lst", "\\", kBad},
      {"..x", "\\WORK", kBad},
      {". ", "\\", kBad},
      {"a\\.x\\b", "\\", kBad},
      {"...", "\\WORK", kBad},
      {"a...b", "\\", kBad},
      // A colon anywhere but after a leading drive letter.
      {"CON:.lst", "\\", kBad},
      {"LPT1:.lst", "\\", kBad},
      {"c:x:", "\\", kBad},
      {"1:x", "\\", kBad},
      {"::x", "\\", kBad},
      // A part of blanks alone.
      {" ", "\\", kBad},
      {"a\\   \\b", "\\", kBad},
      {"   .   ", "\\", kBad},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\" in \"" + c.directory + "\"");
    const NameResult result = prepare(c.name, c.directory);
    // When a bad name is accepted by mistake, the message shows the text it was turned into.
    ASSERT_TRUE(result.failure.has_value()) << result.prepared.text;
    EXPECT_EQ(*result.failure, c.failure);
  }
}

// Every byte inside a name (not second, where a colon would make a drive):
// refused exactly when below 0x20 or one of the refused characters; otherwise
// kept, upper-cased only from a to z.
TEST(PrepareName, EveryCharacterIsRefusedOrKept) {
  // The colon belongs here because the tested byte stands third, where it cannot follow a drive
  // letter.
  const std::string refusedSet = "\"+,:;<=>[]|*?";
  // The counter is an int because a char could not reach 256 and the loop would not end. It starts
  // at 1; the NUL byte has its own test below.
  for (int code = 1; code < 256; ++code) {
    const char c = static_cast<char>(code);
    // These three shape a name instead of standing in it: "ab/d" becomes two parts, and "ab.d"
    // gets an extension.
    if (c == '.' || c == '\\' || c == '/') continue;
    SCOPED_TRACE("byte " + std::to_string(code));
    const NameResult result = prepare(std::string{'a', 'b', c, 'd'}, "\\");
    // The range check uses code, not c: where char is signed, a byte such as 0xE9 is negative as a
    // char and would wrongly count as below 0x20.
    if (code < 0x20 || refusedSet.find(c) != std::string::npos) {
      ASSERT_TRUE(result.failure.has_value());
      EXPECT_EQ(*result.failure, FailureCode::kBadFileName);
    } else {
      ASSERT_FALSE(result.failure.has_value());
      // Worked out by hand, since std::toupper follows the locale and might change bytes from 0x80
      // up.
      const char upper =
          (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      EXPECT_EQ(result.prepared.text, std::string("C:\\AB") + upper + "D");
    }
  }
}

TEST(PrepareName, ANulByteInsideTheNameIsRefused) {
  // The length 4 is given because a string_view made from the literal alone would end at the NUL
  // and hold only "ab".
  const NameResult result = prepare(std::string_view("ab\0c", 4), "\\");
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(*result.failure, FailureCode::kBadFileName);
}

// The parts are those left after the steps are resolved: WORK, R2XX and NAME.DVR stand in line,
// ".." takes the last of them away, and ABCDEFGHIJ follows as the third part.
TEST(PrepareName, PartsHoldTheNameAndExtensionFields) {
  const NameResult result =
      prepare("r2xx\\NAME    .dvr\\..\\ABCDEFGHIJ", "\\WORK");
  ASSERT_FALSE(result.failure.has_value());
  const std::vector<NamePart>& parts = result.prepared.parts;
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "WORK");
  EXPECT_FALSE(parts[0].hasDot);
  EXPECT_EQ(parts[1].name, "R2XX");
  EXPECT_EQ(parts[2].name, "ABCDEFGH");
  EXPECT_EQ(parts[2].extension, "IJ");
  // True although no dot was typed: the one inserted after the eighth character counts.
  EXPECT_TRUE(parts[2].hasDot);

  const NameResult padded = prepare("NAME    .dvr", "\\");
  ASSERT_FALSE(padded.failure.has_value());
  ASSERT_EQ(padded.prepared.parts.size(), 1u);
  // The padding blanks stay in the field; only the host components drop them.
  EXPECT_EQ(padded.prepared.parts[0].name, "NAME    ");
  EXPECT_EQ(padded.prepared.parts[0].extension, "DVR");

  const NameResult root = prepare("\\", "\\WORK");
  ASSERT_FALSE(root.failure.has_value());
  // The root is no part, so its list is empty while its text is still "C:\".
  EXPECT_TRUE(root.prepared.parts.empty());
}

// The limit counts the absolute form, current directory included, before
// "." and ".." steps shorten it.
class NameLength : public ::testing::Test {
 protected:
  // A relative name that is `length` characters long once made absolute in
  // `directory`: parts of 8 characters, then a shorter last one.
  static std::string nameOfAbsoluteLength(std::size_t length,
                                          std::string_view directory) {
    // For \WORK this is 2 + 5 + 1 = 8. The directory must not be the root, whose own backslash
    // would then be counted twice.
    const std::size_t prefix = 2 + directory.size() + 1;  // "C:" dir "\"
    std::string name;
    while (prefix + name.size() < length) {
      if (!name.empty()) name += '\\';
      // Taken after the separator is added, so that it counts too. For 129 in \WORK, 121
      // characters are needed: thirteen parts of 8 with their separators make 116, one more
      // separator 117, and the last part gets 4. If just one character were missing, the separator
      // would fill it and the name would end in a backslash.
      const std::size_t room = length - prefix - name.size();
      name.append(room < 8 ? room : 8, 'x');
    }
    return name;
  }
};

TEST_F(NameLength, AbsoluteFormOf129IsAcceptedAnd130Refused) {
  for (const std::string directory : {"\\WORK", "\\WORK\\SUBDIR"}) {
    SCOPED_TRACE(directory);
    const std::string fits = nameOfAbsoluteLength(129, directory);
    // Checks the helper itself, so that a wrong length shows here and not as a wrong limit.
    ASSERT_EQ(2 + directory.size() + 1 + fits.size(), 129u);
    EXPECT_FALSE(prepare(fits, directory).failure.has_value());

    const std::string tooLong = nameOfAbsoluteLength(130, directory);
    const NameResult result = prepare(tooLong, directory);
    ASSERT_TRUE(result.failure.has_value());
    EXPECT_EQ(*result.failure, FailureCode::kBadFileName);
  }
}

// Both names come down to C:\X, so only the length before the steps are resolved can tell them
// apart.
TEST_F(NameLength, DotStepsCountBeforeTheyAreTakenOut) {
  std::string name = "x";
  while (name.size() < 127) name += "\\.";  // "C:\" + name is 130
  const NameResult result = prepare("\\" + name, "\\");
  ASSERT_TRUE(result.failure.has_value());
  EXPECT_EQ(*result.failure, FailureCode::kBadFileName);

  // Without its last dot the name ends in a separator, which adds no part, and the absolute form
  // is 129 long.
  const NameResult shorter = prepare("\\" + name.substr(0, 126), "\\");
  ASSERT_FALSE(shorter.failure.has_value());
  EXPECT_EQ(shorter.prepared.text, "C:\\X");
}

TEST(PrepareName, ARootedNameDoesNotCountTheCurrentDirectory) {
  // 27 characters long: if it were counted, the absolute form would be 2 + 27 + 127 = 156 and
  // refused.
  const std::string directory = "\\" + std::string(8, 'D') + "\\" +
                                std::string(8, 'D') + "\\" +
                                std::string(8, 'D');
  std::string name;
  while (name.size() < 127) name += "\\ABCDEFGH";
  // The loop stops at 135 characters; the cut leaves fourteen whole parts and a trailing
  // separator.
  name.resize(127);  // "C:" + name is 129
  EXPECT_FALSE(prepare(name, directory).failure.has_value());
}

// The rest after the colon is expected as typed, not upper-cased: "Cons:x y" gives "x y".
struct SystemDeviceCase {
  std::string raw;
  SystemDevice device;
  std::string afterColon;
};

// The digit takes part in the match but not in the device: LPT1 to LPT3 all give kLpt, COM1 and
// COM2 both kCom.
TEST(SystemDevice, FirstFourCharactersThenAColonNameTheDevice) {
  const std::vector<SystemDeviceCase> cases = {
      {"SCRN:.lst", SystemDevice::kScrn, ".lst"},
      {"scrn:", SystemDevice::kScrn, ""},
      {"Cons:x y", SystemDevice::kCons, "x y"},
      {"kybd:", SystemDevice::kKybd, ""},
      {"PIPE:abc", SystemDevice::kPipe, "abc"},
      {"lpt1:.lst", SystemDevice::kLpt, ".lst"},
      {"LPT2:BIN", SystemDevice::kLpt, "BIN"},
      {"lPt3:", SystemDevice::kLpt, ""},
      {"COM1:9600", SystemDevice::kCom, "9600"},
      {"com2:", SystemDevice::kCom, ""},
  };
  for (const SystemDeviceCase& c : cases) {
    SCOPED_TRACE(c.raw);
    const std::optional<SystemDeviceName> found = systemDevice(c.raw);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->device, c.device);
    EXPECT_EQ(found->afterColon, c.afterColon);
    // Preparing it tells the device, and refuses it as a file name.
    const NameResult prepared = prepare(c.raw, "\\WORK");
    ASSERT_TRUE(prepared.systemDevice.has_value());
    EXPECT_EQ(prepared.systemDevice->device, c.device);
    // Compares the optional itself, so a missing failure is reported as unequal and nothing is
    // dereferenced.
    EXPECT_EQ(prepared.failure, FailureCode::kBadFileName);
  }
}

// Near misses: no colon, a digit out of range, a colon in the wrong place, something before the
// name, or too few characters. "con:" is among them although "con" is a reserved name.
TEST(SystemDevice, OtherNamesAreNoSystemDevice) {
  for (const char* raw :
       {"CON:.lst", "con:", "SCRN", "SCRN.lst",
        "LPT4:", "COM3:", "LPT:", "XSCRN:", "C:\\SCRN:", "", "SCR:N", "nul:"}) {
    SCOPED_TRACE(raw);
    EXPECT_FALSE(systemDevice(raw).has_value());
    // Whether the name is also refused is left open here, as "SCRN" is an ordinary file name and
    // "LPT4:" is not.
    EXPECT_FALSE(prepare(raw, "\\WORK").systemDevice.has_value());
  }
}

struct ReservedCase {
  std::string name;
  ReservedDevice device;
};

// Trailing blanks are ignored, leading ones count: "con   .lst" is the device, " con" is not. An
// extension or a directory called con does not matter.
TEST(ReservedDevice, TheLastPartsNameAloneDecides) {
  const std::vector<ReservedCase> cases = {
      {"con", ReservedDevice::kCon},
      {"CON.LST", ReservedDevice::kCon},
      {"con   .lst", ReservedDevice::kCon},
      {"\\some\\dir\\con.txt", ReservedDevice::kCon},
      {"NUL", ReservedDevice::kNul},
      {"nul.lst", ReservedDevice::kNul},
      {"aux", ReservedDevice::kUnavailable},
      {"prn.dta", ReservedDevice::kUnavailable},
      {"com1", ReservedDevice::kUnavailable},
      {"com4.x", ReservedDevice::kUnavailable},
      {"lpt1", ReservedDevice::kUnavailable},
      {"lpt3.dbg", ReservedDevice::kUnavailable},
      {"com5", ReservedDevice::kNone},
      {"lpt4", ReservedDevice::kNone},
      {"lpt", ReservedDevice::kNone},
      {"cons", ReservedDevice::kNone},
      {" con", ReservedDevice::kNone},
      {"x.con", ReservedDevice::kNone},
      {"con\\x", ReservedDevice::kNone},
      {"\\", ReservedDevice::kNone},
  };
  for (const ReservedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NameResult result = prepare(c.name, "\\WORK");
    // A reserved name is still a valid one, even where the device is kUnavailable; acting on
    // lastDevice is left to the caller.
    ASSERT_FALSE(result.failure.has_value());
    EXPECT_EQ(result.prepared.lastDevice, c.device);
  }
}

struct HostCase {
  std::string name;
  std::vector<std::string> components;
};

// In "\A .B C" the blank that ends the name goes and the one inside the extension stays, giving
// "A.B C". An extension of blanks alone takes its dot with it.
TEST(HostComponents, TrailingBlanksAndEmptyExtensionsAreDropped) {
  const std::vector<HostCase> cases = {
      {"r2xx\\NAME    .dvr", {"WORK", "R2XX", "NAME.DVR"}},
      {"\\        .DVR", {".DVR"}},
      {"\\MY DIR\\x", {"MY DIR", "X"}},
      {"\\ABC.", {"ABC"}},
      {"\\ABC .  ", {"ABC"}},
      {"\\A .B C", {"A.B C"}},
      {"\\ABCDEFGHIJ", {"ABCDEFGH.IJ"}},
      {"\\", {}},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NameResult result = prepare(c.name, "\\WORK");
    ASSERT_FALSE(result.failure.has_value());
    // Compares whole vectors, so the number and order of components count; the root gives none.
    EXPECT_EQ(result.prepared.components, c.components);
  }
}

}  // namespace
}  // namespace drvlib::files
