// --create in drvlib.exe under Wine: the round trip over generated
// libraries, with Windows paths, CR LF lines read back and the library
// renamed into place by the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "run_drvlib_windows.hpp"
#include "support/round_trip.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

using CreateLibraryFace = TempDirTest;

std::vector<std::pair<std::string, std::string>> filesIn(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& item : fs::directory_iterator(dir)) {
    files.emplace_back(item.path().filename().string(),
                       fileBytes(item.path()).value_or(""));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// For every generated library -t passes: in the plain layout -j, -x and
// --create --from-json give it back byte for byte; from its driver files,
// --create gives one that -t passes and that lists, describes and unpacks
// as the original does, but for what driver files cannot carry.
TEST_F(CreateLibraryFace, GivesBackEverySoundLibrary) {
  std::mt19937 random(33);
  int sound = 0;
  for (int round = 0; round < 16; ++round) {
    const std::string library = plainLibrary(random);
    const fs::path place = at("r" + std::to_string(round));
    fs::create_directories(place / "again");
    fs::create_directories(place / "kept");
    fs::create_directories(place / "D");
    writeFileBytes(place / "TTTT.LBR", library);
    writeFileBytes(place / "kept" / "TTTT.LBR", asCreated(library));
    const auto drvlib = [](const fs::path& where,
                           const std::vector<std::string>& arguments) {
      return runDrvlibExe(where, "", InputKind::kFile, arguments);
    };
    if (drvlib(place, {"-t", "-q", "TTTT.LBR"}).exitStatus != 0) continue;
    ++sound;
    const std::string context = "round " + std::to_string(round);
    writeFileBytes(place / "L.json", drvlib(place, {"-j", "TTTT.LBR"}).output);
    ASSERT_EQ(drvlib(place, {"-x", "-c", "-d", "D", "TTTT.LBR"}).exitStatus,
              0U);
    if (isPlain(library)) {
      const WindowsRun made = drvlib(
          place, {"--create", "again\\N.LBR", "--from-json", "L.json", "D"});
      ASSERT_EQ(made.exitStatus, 0U) << context << made.errors;
      EXPECT_EQ(fileBytes(place / "again" / "N.LBR"), library) << context;
    }
    std::vector<std::string> arguments = {"--create", "again\\TTTT.LBR"};
    for (const std::string& name : driverFileNames(library)) {
      arguments.push_back("D\\" + name);
    }
    if (arguments.size() == 2) continue;
    const WindowsRun made = drvlib(place, arguments);
    ASSERT_EQ(made.exitStatus, 0U) << context << made.errors;
    const fs::path again = place / "again";
    EXPECT_EQ(drvlib(again, {"-t", "-q", "TTTT.LBR"}).exitStatus, 0U);
    ASSERT_EQ(drvlib(again, {"-x", "-c", "-d", "D", "TTTT.LBR"}).exitStatus,
              0U);
    EXPECT_EQ(filesIn(again / "D"), filesIn(place / "D")) << context;
    EXPECT_EQ(drvlib(again, {"-l", "TTTT.LBR"}).output,
              drvlib(place / "kept", {"-l", "TTTT.LBR"}).output)
        << context;
    EXPECT_EQ(withoutOffsets(drvlib(again, {"-j", "TTTT.LBR"}).output),
              withoutOffsets(drvlib(place / "kept", {"-j", "TTTT.LBR"}).output))
        << context;
  }
  EXPECT_GT(sound, 6);
}

// A full library is never half there: a bad driver file writes nothing,
// and -n keeps what exists.
TEST_F(CreateLibraryFace, WritesNothingForABadFileAndKeepsWithNoClobber) {
  std::string driver(70, 'x');
  driver[0] = 70;
  driver[1] = 0;
  fs::create_directories(at("in"));
  writeFileBytes(at("in") / "A.DVR", driver);
  writeFileBytes(at("in") / "SHORT.DVR", "short");
  WindowsRun run =
      runDrvlibExe(dir(), "", InputKind::kFile,
                   {"--create", "N.LBR", "in\\A.DVR", "in\\SHORT.DVR"});
  EXPECT_EQ(run.exitStatus, 1U);
  EXPECT_NE(run.errors.find("in\\SHORT.DVR: is 5 bytes"), std::string::npos)
      << run.errors;
  EXPECT_FALSE(fs::exists(at("N.LBR")));
  put("N.LBR", "kept");
  run = runDrvlibExe(dir(), "", InputKind::kFile,
                     {"--create", "N.LBR", "-n", "in\\A.DVR"});
  EXPECT_EQ(run.exitStatus, 0U) << run.errors;
  EXPECT_EQ(fileBytes(at("N.LBR")), "kept");
  run = runDrvlibExe(dir(), "", InputKind::kFile,
                     {"--create", "N.LBR", "in\\A.DVR"});
  EXPECT_EQ(run.exitStatus, 0U) << run.errors;
  EXPECT_EQ(fileBytes(at("N.LBR")).value_or("").size(), 4U + 80U + 6U);
  EXPECT_EQ(filesIn(dir()).size(), 2U);  // in, N.LBR: no temporary file
}

}  // namespace
}  // namespace drvlib::testkit
