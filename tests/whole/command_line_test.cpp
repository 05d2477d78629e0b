// The command line's files on every host: no two outputs of a call are one
// file, standard output and standard error are never a library, every
// library is opened before the first output, and a driver file appears only
// whole, in the case it already had, never over a file made during the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

class EveryHostCommandLine : public EveryHost {};

// --- No two outputs are one file ---------------------------------------------

TEST_F(EveryHostCommandLine, TwoSpellingsOfOneOutputAreRefusedBeforeAnyWrite) {
  put("R.LBR", twoDrivers());
  const std::string here = dir().string();
  struct Row {
    std::vector<std::string> arguments;
    std::string errors;
  };
  std::vector<Row> rows = {
      {{"-o", "L", "--comma=./L"},
       "drvlib: L: is also the comma-delimited listing (./L)\n"},
      {{"-o", "L", "--comma=" + here + "/L"},
       "drvlib: L: is also the comma-delimited listing (" + here + "/L)\n"},
      {{"-o", "L", "--debug=./L"},
       "drvlib: L: is also the debug listing (./L)\n"},
      {{"-o", "sub/L", "--comma=sub/./L"},
       "drvlib: sub/L: is also the comma-delimited listing (sub/./L)\n"},
      {{"--comma=sub/../L", "--debug=L"},
       "drvlib: sub/../L: is also the debug listing (L)\n"},
  };
  if (currentHost() == Host::kWindows) {
    // Windows' own spellings of one file: another case, a trailing dot, the
    // backslash.
    rows.insert(
        rows.end(),
        {{{"-o", "L", "--comma=l"},
          "drvlib: L: is also the comma-delimited listing (l)\n"},
         {{"-o", "L", "--comma=L."},
          "drvlib: L: is also the comma-delimited listing (L.)\n"},
         {{"-o", "L", "--comma=.\\L"},
          "drvlib: L: is also the comma-delimited listing (.\\L)\n"},
         {{"-o", "L", "--debug=" + here + "\\l"},
          "drvlib: L: is also the debug listing (" + here + "\\l)\n"},
         {{"-o", "sub\\L", "--comma=SUB/./l"},
          "drvlib: sub\\L: is also the comma-delimited listing (SUB/./l)\n"},
         {{"--comma=sub\\..\\L", "--debug=L"},
          "drvlib: sub\\..\\L: is also the debug listing (L)\n"}});
  }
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
      const RunResult result = cli(arguments);
      EXPECT_EQ(result.exitStatus, 2);
      EXPECT_EQ(result.errorOutput, hostLines(row.errors));
      EXPECT_EQ(result.output, "");
      // Nothing emptied, cut, written or made.
      for (const char* name : {"L", "sub/L"}) {
        if (exists) {
          EXPECT_EQ(fileBytes(at(name)), "old") << name;
        } else {
          EXPECT_FALSE(fs::exists(at(name))) << name;
        }
      }
    }
  }
  // A hard link is the same file, whatever its name.
  put("L", "old");
  fs::create_hard_link(at("L"), at("HARD"));
  RunResult result = cli({"-o", "HARD", "--comma=L", "R.LBR"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(
      result.errorOutput,
      hostLines("drvlib: HARD: is also the comma-delimited listing (L)\n"));
  EXPECT_EQ(fileBytes(at("L")), "old");
  // Standard output that is a named listing.
  result = cli({"-o", "L", "--comma=-", "R.LBR"}, {.outputFile = at("L")});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: L: is also the comma-delimited listing "
                      "(standard output)\n"));
  EXPECT_EQ(fileBytes(at("L")), "old");
  result =
      cli({"--debug=./L", "R.LBR"}, {.outputFile = at("L"), .append = true});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: standard output: is also the debug listing "
                      "(./L)\n"));
  EXPECT_EQ(fileBytes(at("L")), "old");
}

// That one file is left out with its report; every other file is written
// and the listing is whole.
TEST_F(EveryHostCommandLine, ADriverFileThatIsAListingIsRefusedAtThatFile) {
  put("R.LBR", twoDrivers());
  const RunResult reference = cli({"-q", "-x", "-c", "-d", "ref", "R.LBR"});
  ASSERT_EQ(reference.exitStatus, 0);
  struct Row {
    std::vector<std::string> arguments;
    std::string listing;
    std::string refused;  // the file the report names
    std::vector<std::string> written;
  };
  const std::vector<Row> rows = {
      {{"-o", "out/EPSON.DVR", "-x", "-d", "out", "R.LBR"},
       "out/EPSON.DVR",
       "out/EPSON.DVR",
       {"HPLJ.DVR"}},
      // The listing, made first, is the driver file found in another case.
      {{"-o", "out/epson.dvr", "-x", "-d", "out", "R.LBR"},
       "out/epson.dvr",
       "out/" + std::string(existingName("epson.dvr", "EPSON.DVR")),
       {"HPLJ.DVR"}},
      {{"--comma=out/HPLJ.COD", "-q", "-x", "-c", "-d", "out", "R.LBR"},
       "out/HPLJ.COD",
       "out/HPLJ.COD",
       {"EPSON.DVR", "EPSON.COD", "HPLJ.DVR"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.listing);
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
    const RunResult result = cli(row.arguments);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errorOutput,
              hostLines("drvlib: " + row.refused + ": is also the listing (" +
                        row.listing + "); not overwritten\n"));
    // The listing holds every line: a count line, two entries, the end.
    const std::string listing = fileBytes(at(row.listing)).value_or("");
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'),
              row.listing.ends_with(".COD") ? 2 : 4)
        << listing;
    for (const std::string& name : row.written) {
      EXPECT_EQ(fileBytes(at("out/" + name)), fileBytes(at("ref/" + name)))
          << name;
    }
    EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
  }
  // Standard output that is a file is an output of its own.
  put("out/HPLJ.DVR", "");
  const RunResult result =
      cli({"-x", "-d", "out", "R.LBR"}, {.outputFile = at("out/HPLJ.DVR")});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: out/HPLJ.DVR: is also standard output; not "
                      "overwritten\n"));
  EXPECT_EQ(fileBytes(at("out/HPLJ.DVR")).value_or("").substr(0, 34),
            hostLines("  2  drivers in the library R.LBR\n").substr(0, 34));
  EXPECT_EQ(fileBytes(at("out/EPSON.DVR")), fileBytes(at("ref/EPSON.DVR")));
}

// --- Standard output and standard error are never a library -----------------

TEST_F(EveryHostCommandLine, StandardOutputOrErrorThatIsALibraryIsRefused) {
  const std::string library = twoDrivers();
  struct Row {
    std::vector<std::string> arguments;
    bool error;  // standard error is the library, else standard output
    bool append;
    std::string errors;
  };
  const std::string refused =
      "drvlib: standard output: is also the library (R.LBR)\n";
  const std::vector<Row> rows = {
      {{"R.LBR"}, false, false, refused},
      {{"-j", "R.LBR"}, false, false, refused},
      {{"-t", "R.LBR"}, false, false, refused},
      {{"-q", "--comma=-", "R.LBR"}, false, false, refused},
      {{"-q", "-o", "L", "R.LBR"}, false, true, refused},
      // Standard error is the library: nothing can be said.
      {{"-v", "-x", "R.LBR"}, true, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.front() + (row.error ? " 2>" : " 1>"));
    put("R.LBR", library);
    RunOptions options{.append = row.append};
    (row.error ? options.errorFile : options.outputFile) = at("R.LBR");
    const RunResult result = cli(row.arguments, options);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.errorOutput, hostLines(row.errors));
    EXPECT_EQ(fileBytes(at("R.LBR")), library);
    EXPECT_FALSE(fs::exists(at("L")));
    EXPECT_FALSE(fs::exists(at("EPSON.DVR")));
  }
}

// --- Libraries are opened before any output is written -----------------------

TEST_F(EveryHostCommandLine, NoFileTheCallMadeIsReadAsALibrary) {
  put("TTTT.LBR", twoDrivers());
  RunResult result = cli({"-o", "NEW.LBR", "TTTT.LBR", "NEW.LBR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: NEW.LBR: No such file or directory\n"));
  // TTTT's listing alone: its count line, two entries, the empty line.
  const std::string listing = fileBytes(at("NEW.LBR")).value_or("");
  EXPECT_EQ(listing.substr(0, 36), "  2  drivers in the library TTTT.LBR");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 4);

  result = cli({"-q", "-x", "-d", "o", "TTTT.LBR", "o/EPSON.DVR"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.errorOutput,
            hostLines("drvlib: o/EPSON.DVR: No such file or directory\n"));
  EXPECT_EQ(fileBytes(at("o/EPSON.DVR")).value_or("").size(), 74U);
}

// --- Driver files are replaced whole
// -------------------------------------------

// An existing file in another case is the one replaced, and keeps its
// case: no second name that differs only in case.
TEST_F(EveryHostCommandLine, AReplacedFileKeepsItsCase) {
  put("R.LBR", twoDrivers());
  put("out/epson.dvr", "old");
  const RunResult result = cli({"-q", "-x", "-d", "out", "R.LBR"});
  EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
  EXPECT_EQ(tree(), (std::vector<std::string>{"R.LBR", "out/", "out/HPLJ.DVR",
                                              "out/epson.dvr"}));
  EXPECT_EQ(fileBytes(at("out/epson.dvr")).value_or("").size(), 74U);
}

// Runs started together into one DIR, two libraries sharing their names:
// every file is whole and from one library, with and without -n, and no
// run fails where another one's replacement holds the name for a moment.
TEST_F(EveryHostCommandLine, ConcurrentRunsLeaveEveryFileWhole) {
  constexpr int kEntries = 200;
  constexpr int kBody = 3000;
  put("A.LBR", manyDrivers(kEntries, kBody, 'a'));
  put("B.LBR", manyDrivers(kEntries, kBody, 'b'));
  for (const bool noClobber : {false, true}) {
    SCOPED_TRACE(noClobber ? "-n" : "replacing");
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
    std::vector<std::thread> runs;
    std::vector<RunResult> results(4);
    for (std::size_t i = 0; i < results.size(); ++i) {
      const fs::path own = at("c" + std::to_string(i));
      fs::create_directories(own);
      std::vector<std::string> arguments = {"-q", "-x", "-c", "-d", "../out"};
      if (noClobber) arguments.push_back("-n");
      arguments.push_back(i % 2 == 0 ? "../A.LBR" : "../B.LBR");
      runs.emplace_back([&results, i, own, arguments] {
        results[i] = runDrvlib(own, "", {.arguments = arguments});
      });
    }
    for (std::thread& run : runs) run.join();
    for (const RunResult& result : results) {
      EXPECT_EQ(result.exitStatus, 0) << result.errorOutput;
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
    EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
  }
}

// A file that another program made during the run, by any name the run is
// about to write, stays as that program wrote it.
TEST_F(EveryHostCommandLine, NoClobberNeverOverwritesAFileMadeLate) {
  constexpr int kEntries = 1500;
  put("R.LBR", manyDrivers(kEntries, 100, 'n'));
  fs::create_directories(at("out"));
  std::atomic<bool> done{false};
  std::vector<int> made;
  std::thread maker([&] {
    for (int i = kEntries - 1; !done.load() && i >= 0; --i) {
      const fs::path name = at("out/N" + std::to_string(i) + ".DVR");
      if (createNewFile(name, "theirs")) made.push_back(i);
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
  int files = 0;
  for (const auto& item : fs::directory_iterator(at("out"))) {
    ++files;
    const std::string bytes = fileBytes(item.path()).value_or("");
    EXPECT_TRUE(bytes == "theirs" || bytes.size() == 164U) << item.path();
  }
  EXPECT_EQ(files, kEntries);
  EXPECT_EQ(leftovers(at("out")), std::vector<std::string>{});
}

}  // namespace
}  // namespace drvlib::testkit
