// Names that Windows takes for devices but DOS held as files (COM5..COM9,
// LPT4..LPT9, CONIN$, CONOUT$) are files in drvlib.exe, with the bytes the
// POSIX build gives: as a library, a listing's base name, a target
// subdirectory and an entry, in the dialogue and on the command line. The
// fixture reaches them through the "\\?\" form, where Windows parses no name
// for a device.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "run/dialogue.hpp"
#include "run_drvlib_windows.hpp"
#include "support/dialogue_text.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

using testkit::LibraryBuilder;
using Answers = std::vector<std::string>;

// A name as the file system holds it and as a user types it.
struct NameRow {
  const char* name;  // the test's
  std::string file;
  std::string typed;
  friend void PrintTo(const NameRow& row, std::ostream* os) { *os << row.file; }
};

class DosNames : public TempDirTest,
                 public ::testing::WithParamInterface<NameRow> {
 protected:
  void TearDown() override {
    if (!HasFailure()) removeTree(literal(dir()));
    TempDirTest::TearDown();
  }

  // The test's own "\\?\" path of a name below the directory.
  std::wstring literal(const std::filesystem::path& path) const {
    std::wstring text = path.wstring();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    return L"\\\\?\\" + text;
  }
  std::wstring literalAt(std::string_view name) const {
    return literal(at(name));
  }

  void putFile(std::string_view name, std::string_view bytes) const {
    const HANDLE file =
        CreateFileW(literalAt(name).c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size()) << name;
  }

  void makeDirectory(std::string_view name) const {
    ASSERT_NE(CreateDirectoryW(literalAt(name).c_str(), nullptr), 0) << name;
  }

  std::optional<std::string> fileAt(std::string_view name) const {
    const HANDLE file =
        CreateFileW(literalAt(name).c_str(), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) != 0 && got > 0) {
      bytes.append(block, got);
    }
    CloseHandle(file);
    return bytes;
  }

  // The names below the directory, relative and sorted, a subdirectory with
  // a trailing slash.
  std::vector<std::string> literalTree() const {
    std::vector<std::string> names;
    collect(literal(dir()), "", names);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static void collect(const std::wstring& directory, const std::string& prefix,
                      std::vector<std::string>& names) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::string shown = prefix + std::filesystem::path(name).string();
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        names.push_back(shown + "/");
        collect(directory + L"\\" + name, shown + "/", names);
      } else {
        names.push_back(shown);
      }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
  }

  static void removeTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = directory + L"\\" + name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          removeTree(path);
        } else {
          DeleteFileW(path.c_str());
        }
      } while (FindNextFileW(search, &found) != 0);
      FindClose(search);
    }
    RemoveDirectoryW(directory.c_str());
  }
};

using DosOwnDevices = TempDirTest;

// One entry named `name`, its 5-byte body right after the directory.
std::string oneEntry(const std::string& name) {
  LibraryBuilder builder;
  builder
      .entry({.name = name,
              .bodyOffset = 84,
              .driverLength = 64 + 5,
              .shortText = "short",
              .longText = "long"})
      .body("BODY!");
  return builder.bytes();
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// The entry line of the listing and the debug listing for the entry `name`
// of oneEntry(), unpacked to `target`.
std::string entryLine(const std::string& target, const std::string& name) {
  return "  1 " + target + " " + padded(name, 8) + " " + padded("short", 16) +
         " long\r\n";
}
std::string debugLine(const std::string& target, const std::string& name) {
  return "  1 " + target + " " + padded(name, 8) + " 54 45 59 " +
         padded("short", 16) + " long\r\n";
}
std::string commaLine(const std::string& target, const std::string& name) {
  return "\"1\",\"" + target + "\",\"" + name + "\",\"short\",\"long\"\r\n";
}

// The name in one place plays every part: the library N.LBR (found whatever
// the case typed) holds the entry N, the listings are N.LST, N.DTA and
// N.DBG, and the entry is unpacked into the subdirectory N.
TEST_P(DosNames, AreFilesInEveryPartOfTheDialogue) {
  const std::string& typed = GetParam().typed;
  const std::string& name = GetParam().file;
  const std::string library = oneEntry(name);
  putFile(name + ".LBR", library);
  makeDirectory(name);
  const Answers answers{typed, typed, typed, "y", "y", "y", "y"};

  const WindowsRun run = runDrvlibExe(dir(), answerLines(answers));

  EXPECT_EQ(run.output, transcript(answers));
  EXPECT_EQ(run.exitStatus, 0U);
  EXPECT_EQ(fileAt(name + ".LST"), "  1  drivers in the library " + name +
                                       ".LBR\r\n" + entryLine(typed, name) +
                                       "\r\n");
  EXPECT_EQ(fileAt(name + ".DTA"), commaLine(typed, name));
  EXPECT_EQ(fileAt(name + ".DBG"), debugLine(typed, name));
  EXPECT_EQ(fileAt(name + "/" + name + ".DVR"),
            library.substr(4 + 16, 64) + "BODY!");
  EXPECT_EQ(fileAt(name + "/" + name + ".COD"), "BODY!");
  EXPECT_EQ(literalTree(),
            sorted({name + "/", name + ".DBG", name + ".DTA", name + ".LBR",
                    name + ".LST", name + "/" + name + ".COD",
                    name + "/" + name + ".DVR"}));
}

// With an extension: a missing library N.LBR is created empty and lists no
// driver; a subdirectory N.DIR takes the unpacked files.
TEST_P(DosNames, AreFilesWithAnExtension) {
  const std::string& typed = GetParam().typed;
  const std::string& name = GetParam().file;
  const Answers created{typed + ".dir", typed + ".lbr", "", "n", "n", "n", "n"};

  const WindowsRun run = runDrvlibExe(dir(), answerLines(created));

  EXPECT_EQ(run.output, transcript(created) + "  0  drivers in the library " +
                            name + ".LBR\r\n\r\n");
  EXPECT_EQ(run.exitStatus, 0U);
  EXPECT_EQ(fileAt(name + ".LBR"), "");
  EXPECT_EQ(literalTree(), std::vector<std::string>{name + ".LBR"});

  putFile("DRIVERS.LBR", oneEntry("EPSON"));
  makeDirectory(name + ".DIR");
  const Answers unpacked{typed + ".dir", "drivers", "nul", "y", "y", "n", "n"};

  const WindowsRun second = runDrvlibExe(dir(), answerLines(unpacked));

  EXPECT_EQ(second.output, transcript(unpacked));
  EXPECT_EQ(second.exitStatus, 0U);
  EXPECT_EQ(fileAt(name + ".DIR/EPSON.COD"), "BODY!");
  EXPECT_EQ(literalTree(),
            sorted({"DRIVERS.LBR", name + ".DIR/", name + ".DIR/EPSON.COD",
                    name + ".DIR/EPSON.DVR", name + ".LBR"}));
}

// On the command line the same names are files: the library, the listings
// and the directory made for the unpacked files, as given.
TEST_P(DosNames, AreFilesOnTheCommandLine) {
  const std::string& typed = GetParam().typed;
  const std::string& name = GetParam().file;
  putFile(name + ".LBR", oneEntry(name));

  const WindowsRun run =
      runDrvlibExe(dir(), "", InputKind::kFile,
                   {"-x", "-c", "-d", typed, "-o", typed + ".lst",
                    "--comma=" + typed + ".dta", "--debug=" + typed + ".dbg",
                    name + ".LBR"});

  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exitStatus, 0U);
  EXPECT_EQ(fileAt(typed + ".lst"), "  1  drivers in the library " + name +
                                        ".LBR\r\n" + entryLine(typed, name) +
                                        "\r\n");
  EXPECT_EQ(fileAt(typed + ".dta"), commaLine(typed, name));
  EXPECT_EQ(fileAt(typed + "/" + name + ".COD"), "BODY!");
  EXPECT_EQ(literalTree(),
            sorted({name + ".LBR", typed + "/", typed + "/" + name + ".COD",
                    typed + "/" + name + ".DVR", typed + ".dbg", typed + ".dta",
                    typed + ".lst"}));
}

// DOS's own devices stay devices in a path the user gives: the listing sent
// to NUL is discarded, and no file of that name is made.
TEST_F(DosOwnDevices, StayDevicesOnTheCommandLine) {
  put("X.LBR", oneEntry("EPSON"));

  const WindowsRun run =
      runDrvlibExe(dir(), "", InputKind::kFile, {"-o", "nul.lst", "X.LBR"});

  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exitStatus, 0U);
  EXPECT_EQ(tree(), std::vector<std::string>{"X.LBR"});
}

INSTANTIATE_TEST_SUITE_P(Windows, DosNames,
                         ::testing::Values(NameRow{"Com5", "COM5", "com5"},
                                           NameRow{"Com9", "COM9", "Com9"},
                                           NameRow{"Lpt4", "LPT4", "lpt4"},
                                           NameRow{"Lpt9", "LPT9", "LPT9"},
                                           NameRow{"ConIn", "CONIN$", "conin$"},
                                           NameRow{"ConOut", "CONOUT$",
                                                   "ConOut$"}),
                         rowName<NameRow>);

}  // namespace
}  // namespace drvlib::testkit
