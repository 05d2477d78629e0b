// The command line's files in drvlib.exe: no two outputs of a call are one
// file, however Windows spells it (case, "." and "..", a trailing dot, "\"
// or "/", a hard link), known by volume serial number and file index;
// standard output and standard error are never a library; every library is
// opened before the first output; a driver file is moved over its name
// (MoveFileExW) only whole, -n never overwrites a file made during the run,
// and a refused move leaves no temporary file behind.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_drvlib_windows.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using testkit::LibraryBuilder;
using testkit::manyDrivers;
using testkit::twoDrivers;

class WholeFilesWindows : public TempDirTest {
 protected:
  WindowsRun cli(const std::vector<std::string>& arguments,
                 const StandardFiles& standardFiles = {}) const {
    return runDrvlibExe(dir(), "", InputKind::kFile, arguments,
                        OutputKind::kFile, standardFiles);
  }

  // The temporary files of a replacement left in `directory`.
  static std::vector<std::string> leftovers(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) {
      const std::string name = item.path().filename().string();
      if (name.rfind(".drvlib-", 0) == 0) names.push_back(name);
    }
    return names;
  }
};

// --- No two outputs are one file ---------------------------------------------

TEST_F(WholeFilesWindows, TwoSpellingsOfOneOutputAreRefusedBeforeAnyWrite) {
  put("R.LBR", twoDrivers());
  const std::string here = dir().string();
  struct Row {
    std::vector<std::string> arguments;
    std::string errors;
  };
  const std::vector<Row> rows = {
      {{"-o", "L", "--comma=l"},
       "drvlib: L: is also the comma-delimited listing (l)\r\n"},
      {{"-o", "L", "--comma=L."},
       "drvlib: L: is also the comma-delimited listing (L.)\r\n"},
      {{"-o", "L", "--comma=.\\L"},
       "drvlib: L: is also the comma-delimited listing (.\\L)\r\n"},
      {{"-o", "L", "--debug=" + here + "\\l"},
       "drvlib: L: is also the debug listing (" + here + "\\l)\r\n"},
      {{"-o", "sub\\L", "--comma=SUB/./l"},
       "drvlib: sub\\L: is also the comma-delimited listing (SUB/./l)\r\n"},
      {{"--comma=sub\\..\\L", "--debug=L"},
       "drvlib: sub\\..\\L: is also the debug listing (L)\r\n"},
  };
  fs::create_directory(at("sub"));
  for (const bool exists : {false, true}) {
    for (const Row& row : rows) {
      std::vector<std::string> arguments = row.arguments;
      arguments.push_back("R.LBR");
      SCOPED_TRACE(arguments[1] + (exists ? " (L exists)" : ""));
      for (const char* name : {"L", "sub/L"}) fs::remove(at(name));
      if (exists) {
        put("L", "old");
        put("sub/L", "old");
      }
      const WindowsRun run = cli(arguments);
      EXPECT_EQ(run.exitStatus, 2U);
      EXPECT_EQ(run.errors, row.errors);
      EXPECT_EQ(run.output, "");
      for (const char* name : {"L", "sub/L"}) {
        if (exists) {
          EXPECT_EQ(fileBytes(at(name)), "old") << name;
        } else {
          EXPECT_FALSE(fs::exists(at(name))) << name;
        }
      }
    }
  }
  // A hard link is the same file by its index, whatever its name.
  put("L", "old");
  ASSERT_NE(CreateHardLinkW(at("HARD").c_str(), at("L").c_str(), nullptr), 0);
  WindowsRun run = cli({"-o", "HARD", "--comma=L", "R.LBR"});
  EXPECT_EQ(run.exitStatus, 2U);
  EXPECT_EQ(run.errors,
            "drvlib: HARD: is also the comma-delimited listing (L)\r\n");
  EXPECT_EQ(fileBytes(at("L")), "old");
  // Standard output that is a named listing.
  run = cli({"-o", "l", "--comma=-", "R.LBR"}, {.output = at("L")});
  EXPECT_EQ(run.exitStatus, 2U);
  EXPECT_EQ(run.errors,
            "drvlib: l: is also the comma-delimited listing (standard "
            "output)\r\n");
  EXPECT_EQ(fileBytes(at("L")), "old");
}

TEST_F(WholeFilesWindows, ADriverFileThatIsAListingIsRefusedAtThatFile) {
  put("R.LBR", twoDrivers());
  fs::create_directory(at("out"));
  for (const std::string listing : {"out\\EPSON.DVR", "out\\epson.dvr"}) {
    SCOPED_TRACE(listing);
    const WindowsRun run = cli({"-o", listing, "-x", "-d", "out", "R.LBR"});
    EXPECT_EQ(run.exitStatus, 1U);
    EXPECT_EQ(run.errors, "drvlib: out/EPSON.DVR: is also the listing (" +
                              listing + "); not overwritten\r\n");
    EXPECT_EQ(fileBytes(at("out/EPSON.DVR")).value_or("").substr(0, 35),
              "  2  drivers in the library R.LBR\r\n");
    EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
    fs::remove(at("out/EPSON.DVR"));
  }
  // Standard output that is a file is an output of its own.
  put("out/HPLJ.DVR", "");
  const WindowsRun run =
      cli({"-x", "-d", "out", "R.LBR"}, {.output = at("out/HPLJ.DVR")});
  EXPECT_EQ(run.exitStatus, 1U);
  EXPECT_EQ(run.errors,
            "drvlib: out/HPLJ.DVR: is also standard output; not "
            "overwritten\r\n");
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR")).value_or("").substr(0, 35),
            "  2  drivers in the library R.LBR\r\n");
}

// --- Standard output and standard error are never a library -----------------

TEST_F(WholeFilesWindows, StandardOutputOrErrorThatIsALibraryIsRefused) {
  const std::string library = twoDrivers();
  struct Row {
    std::vector<std::string> arguments;
    StandardFiles standardFiles;
    std::string errors;
  };
  const std::string refused =
      "drvlib: standard output: is also the library (r.lbr)\r\n";
  const std::vector<Row> rows = {
      {{"r.lbr"}, {.output = "R.LBR"}, refused},
      {{"-j", "r.lbr"}, {.output = "R.LBR"}, refused},
      {{"-t", "r.lbr"}, {.output = "R.LBR"}, refused},
      {{"-q", "--comma=-", "r.lbr"}, {.output = "R.LBR"}, refused},
      {{"-q", "-o", "L", "r.lbr"},
       {.output = "R.LBR", .append = true},
       refused},
      // Standard error is the library: nothing can be said.
      {{"-v", "-x", "r.lbr"}, {.error = "R.LBR"}, ""},
  };
  for (Row row : rows) {
    SCOPED_TRACE(row.arguments.front() +
                 (row.standardFiles.error.empty() ? " 1>" : " 2>"));
    put("R.LBR", library);
    for (fs::path* path :
         {&row.standardFiles.output, &row.standardFiles.error}) {
      if (!path->empty()) *path = at(path->string());
    }
    const WindowsRun run = cli(row.arguments, row.standardFiles);
    EXPECT_EQ(run.exitStatus, 2U);
    EXPECT_EQ(run.errors, row.errors);
    EXPECT_EQ(fileBytes(at("R.LBR")), library);
    EXPECT_FALSE(fs::exists(at("L")));
    EXPECT_FALSE(fs::exists(at("EPSON.DVR")));
  }
}

// --- Libraries are opened before any output is written -----------------------

TEST_F(WholeFilesWindows, NoFileTheCallMadeIsReadAsALibrary) {
  put("TTTT.LBR", twoDrivers());
  WindowsRun run = cli({"-o", "NEW.LBR", "TTTT.LBR", "new.lbr"});
  EXPECT_EQ(run.exitStatus, 1U);
  EXPECT_EQ(run.errors, "drvlib: new.lbr: No such file or directory\r\n");
  const std::string listing = fileBytes(at("NEW.LBR")).value_or("");
  EXPECT_EQ(listing.substr(0, 38), "  2  drivers in the library TTTT.LBR\r\n");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4);

  run = cli({"-q", "-x", "-d", "o", "TTTT.LBR", "o\\EPSON.DVR"});
  EXPECT_EQ(run.exitStatus, 1U);
  EXPECT_EQ(run.errors, "drvlib: o\\EPSON.DVR: No such file or directory\r\n");
  EXPECT_EQ(fileBytes(at("o/EPSON.DVR")).value_or("").size(), 74U);
}

// --- Driver files are moved over their names whole ---------------------------

// A file that another program made during the run, by any name the run is
// about to write, stays as that program wrote it: the move without
// MOVEFILE_REPLACE_EXISTING refuses it.
TEST_F(WholeFilesWindows, NoClobberNeverOverwritesAFileMadeDuringTheRun) {
  constexpr int kEntries = 1500;
  put("R.LBR", manyDrivers(kEntries, 100, 'n'));
  fs::create_directories(at("out"));
  std::atomic<bool> done{false};
  std::vector<int> made;
  std::thread maker([&] {
    for (int i = kEntries - 1; !done.load() && i >= 0; --i) {
      const fs::path name = at("out/N" + std::to_string(i) + ".DVR");
      const HANDLE file =
          CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) continue;
      DWORD written = 0;
      if (WriteFile(file, "theirs", 6, &written, nullptr) != 0 &&
          written == 6) {
        made.push_back(i);
      }
      CloseHandle(file);
    }
  });
  const WindowsRun run = cli({"-q", "-x", "-n", "-d", "out", "R.LBR"});
  done.store(true);
  maker.join();
  EXPECT_EQ(run.exitStatus, 0U) << run.errors;
  ASSERT_FALSE(made.empty());
  for (const int i : made) {
    EXPECT_EQ(fileBytes(at("out/N" + std::to_string(i) + ".DVR")), "theirs")
        << i;
  }
  int files = 0;
  for (const auto& item : fs::directory_iterator(at("out"))) {
    ++files;
    const std::string bytes = fileBytes(item.path()).value_or("");
    EXPECT_TRUE(bytes == "theirs" || bytes.size() == 164U) << item.path();
  }
  EXPECT_EQ(files, kEntries);
  EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
}

// A name that Windows will not move over (a file another program holds
// open without sharing its deletion, for longer than the half second the
// move is tried) is reported at that file as the refused write access it
// is, the file stays as it was, the files before it are whole, and the
// temporary file is gone.
TEST_F(WholeFilesWindows, ARefusedMoveIsReportedAndLeavesNoTemporaryFile) {
  put("R.LBR", twoDrivers());
  put("out/HPLJ.DVR", "held");
  const HANDLE held =
      CreateFileW(at("out/HPLJ.DVR").c_str(), GENERIC_READ, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const WindowsRun run = cli({"-q", "-x", "-d", "out", "R.LBR"});
  CloseHandle(held);
  EXPECT_EQ(run.exitStatus, 1U);
  EXPECT_EQ(run.errors, "drvlib: out/HPLJ.DVR: Permission denied\r\n");
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR")), "held");
  EXPECT_EQ(fileBytes(at("out/EPSON.DVR")).value_or("").size(), 74U);
  EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
}

// Runs started together into one DIR, two libraries sharing their names:
// every file is whole and from one library, with and without -n, and no
// run fails where another one's move holds the name for a moment.
TEST_F(WholeFilesWindows, ConcurrentRunsLeaveEveryFileWholeFromOneLibrary) {
  constexpr int kEntries = 200;
  constexpr int kBody = 3000;
  put("A.LBR", manyDrivers(kEntries, kBody, 'a'));
  put("B.LBR", manyDrivers(kEntries, kBody, 'b'));
  for (const bool noClobber : {false, true}) {
    SCOPED_TRACE(noClobber ? "-n" : "replacing");
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
    std::vector<std::thread> runs;
    std::vector<WindowsRun> results(4);
    for (int i = 0; i < 4; ++i) {
      const fs::path own = at("c" + std::to_string(i));
      fs::create_directories(own);
      std::vector<std::string> arguments = {"-q", "-x", "-c", "-d", "..\\out"};
      if (noClobber) arguments.push_back("-n");
      arguments.push_back(i % 2 == 0 ? "..\\A.LBR" : "..\\B.LBR");
      runs.emplace_back([&results, i, own, arguments] {
        results[static_cast<std::size_t>(i)] =
            runDrvlibExe(own, "", InputKind::kFile, arguments);
      });
    }
    for (std::thread& run : runs) run.join();
    for (const WindowsRun& result : results) {
      EXPECT_EQ(result.exitStatus, 0U) << result.errors;
    }
    int files = 0;
    for (const auto& item : fs::directory_iterator(at("out"))) {
      ++files;
      const std::string bytes = fileBytes(item.path()).value_or("");
      const bool driver = item.path().extension() == ".DVR";
      const std::size_t header = driver ? 64 : 0;
      ASSERT_EQ(bytes.size(), header + kBody) << item.path();
      const std::string body = bytes.substr(header);
      EXPECT_TRUE(body == std::string(kBody, 'a') ||
                  body == std::string(kBody, 'b'))
          << item.path();
    }
    EXPECT_EQ(files, 2 * kEntries);
  }
}

// An existing file in another case is the one replaced, and keeps its
// case: no second name that differs only in case.
TEST_F(WholeFilesWindows, AReplacedFileKeepsItsCase) {
  put("R.LBR", twoDrivers());
  put("out/epson.dvr", "old");
  const WindowsRun run = cli({"-q", "-x", "-d", "out", "R.LBR"});
  EXPECT_EQ(run.exitStatus, 0U) << run.errors;
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(at("out"))) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"HPLJ.DVR", "epson.dvr"}));
  EXPECT_EQ(fileBytes(at("out/epson.dvr")).value_or("").size(), 74U);
}

}  // namespace
}  // namespace drvlib::testkit
