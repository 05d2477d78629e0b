// The command-line face of drvlib.exe under Wine: Windows paths, "*" and
// "?" in LIBRARY expanded by the program, CR LF on standard output, and the
// same files as the dialogue writes, over generated libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "run_drvlib_windows.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {
namespace {

using testkit::EntryFields;
using testkit::LibraryBuilder;

std::string oneEntry(const std::string& name) {
  LibraryBuilder builder;
  builder
      .entry({.name = name,
              .bodyOffset = 84,
              .driverLength = 64 + 3,
              .shortText = "Short",
              .longText = "Long text"})
      .body("abc");
  return builder.bytes();
}

// Every line end on standard output is CR LF.
bool onlyCrLf(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return text.find('\n') != std::string::npos;
}

using CommandLineFace = TempDirTest;

TEST_F(CommandLineFace, ExpandsWildcardsInWindowsPaths) {
  put("sub/ONE.LBR", oneEntry("ONE"));
  put("sub/TWO.LBR", oneEntry("TWO"));
  put("sub/OTHER.DAT", "not a library");

  const WindowsRun run =
      runDrvlibExe(dir(), "", InputKind::kFile, {"-t", "sub\\*.lbr"});

  EXPECT_EQ(run.output,
            "sub\\ONE.LBR: OK, 1 driver\r\n"
            "sub\\TWO.LBR: OK, 1 driver\r\n"
            "2 libraries: 2 OK, 0 failed\r\n");
  EXPECT_EQ(run.exitStatus, 0U);
  EXPECT_EQ(run.errors, "");
}

TEST_F(CommandLineFace, HelpAndVersionInCrLfSayWhereNamesAreTaken) {
  const WindowsRun help = runDrvlibExe(dir(), "", InputKind::kFile, {"--help"});
  EXPECT_TRUE(onlyCrLf(help.output));
  EXPECT_NE(help.output.find("Names are taken on the current drive"),
            std::string::npos);
  EXPECT_EQ(help.output.find("Drive C: is the directory"), std::string::npos);
  EXPECT_EQ(help.exitStatus, 0U);
  const WindowsRun version =
      runDrvlibExe(dir(), "", InputKind::kFile, {"--version"});
  EXPECT_TRUE(onlyCrLf(version.output));
  EXPECT_EQ(version.output.rfind("drvlib ", 0), 0U);
  EXPECT_EQ(version.exitStatus, 0U);
}

// A library of a few entries with random names, texts and bodies, some of
// them sharing a name, some with bodies cut off by the end of the file.
std::string generatedLibrary(std::mt19937& random) {
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto text = [&](int length) {
    std::string bytes;
    for (int i = 0; i < length; ++i) {
      bytes.push_back(static_cast<char>(pick(0, 255)));
    }
    return bytes;
  };
  const int entries = pick(0, 5);
  LibraryBuilder builder;
  std::string bodies;
  const int directoryEnd = 4 + 80 * entries;
  for (int i = 0; i < entries; ++i) {
    std::string name;
    for (int n = pick(1, 8); n > 0; --n) {
      name.push_back(static_cast<char>("ABCDEFGHIJ0123"[pick(0, 13)]));
    }
    const int bodyLength = pick(0, 40);
    EntryFields entry{
        .name = name,
        .bodyOffset = directoryEnd + static_cast<int>(bodies.size()),
        .driverLength = static_cast<std::uint16_t>(64 + bodyLength),
        .carried = text(6),
        .shortText = text(pick(0, 16)),
        .longText = text(pick(0, 40))};
    builder.entry(entry);
    bodies += text(bodyLength);
  }
  // Now and then the file ends inside the last bodies.
  if (pick(0, 3) == 0 && bodies.size() >= 10) {
    bodies.resize(bodies.size() - static_cast<std::size_t>(pick(1, 10)));
  }
  builder.body(bodies);
  return builder.bytes();
}

// A driver file is written aside and moved over its name when whole
// (MoveFileExW): an older, longer file is replaced, -n keeps an existing
// one and moves a new one in without replacing, and nothing is left behind.
TEST_F(CommandLineFace, ReplacesWholeFilesAndKeepsExistingOnesWithNoClobber) {
  put("ONE.LBR", oneEntry("ONE"));
  put("out/ONE.DVR", std::string(500, '#'));
  WindowsRun run = runDrvlibExe(dir(), "", InputKind::kFile,
                                {"-q", "-x", "-d", "out", "ONE.LBR"});
  EXPECT_EQ(run.exitStatus, 0U) << run.errors;
  EXPECT_EQ(fileBytes(at("out/ONE.DVR")).value_or("").size(), 67U);
  put("out/ONE.DVR", "kept");
  run = runDrvlibExe(dir(), "", InputKind::kFile,
                     {"-q", "-x", "-c", "-n", "-d", "out", "ONE.LBR"});
  EXPECT_EQ(run.exitStatus, 0U) << run.errors;
  EXPECT_EQ(fileBytes(at("out/ONE.DVR")), "kept");
  EXPECT_EQ(fileBytes(at("out/ONE.COD")), "abc");
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(at("out"))) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ONE.COD", "ONE.DVR"}));
}

// A library that -t passes unpacks as the dialogue unpacks it; one it fails
// (a body cut short, two names of one file) unpacks with status 1.
TEST_F(CommandLineFace, WritesWhatTheDialogueWritesOverGeneratedLibraries) {
  std::mt19937 random(15);
  for (int round = 0; round < 20; ++round) {
    const std::string library = generatedLibrary(random);
    const std::filesystem::path dialogue = at("d" + std::to_string(round));
    const std::filesystem::path command = at("c" + std::to_string(round));
    for (const auto& place : {dialogue, command}) {
      writeFileBytes(place / "TTTT.LBR", library);
      std::filesystem::create_directories(place / "r200");
    }
    const WindowsRun tested =
        runDrvlibExe(command, "", InputKind::kFile, {"-t", "-q", "TTTT.LBR"});
    const WindowsRun given = runDrvlibExe(
        command, "", InputKind::kFile,
        {"-x", "-c", "-d", "r200", "--target=r200", "-o", "REP.LST",
         "--comma=REP.DTA", "--debug=REP.DBG", "TTTT.LBR"});
    ASSERT_EQ(tested.exitStatus, given.exitStatus)
        << "round " << round << "\n"
        << tested.errors << given.errors;
    if (tested.exitStatus != 0) continue;
    const WindowsRun asked =
        runDrvlibExe(dialogue, "r200\r\ntttt\r\nrep\r\ny\r\ny\r\ny\r\ny\r\n");
    ASSERT_EQ(asked.exitStatus, given.exitStatus) << "round " << round << "\n"
                                                  << asked.output << "\n"
                                                  << given.errors;
    for (const char* file : {"REP.LST", "REP.DTA", "REP.DBG"}) {
      EXPECT_EQ(fileBytes(dialogue / file), fileBytes(command / file))
          << file << " in round " << round;
    }
    std::vector<std::string> names;
    for (const auto& item :
         std::filesystem::directory_iterator(dialogue / "r200")) {
      const std::string name = item.path().filename().string();
      names.push_back(name);
      EXPECT_EQ(fileBytes(item.path()), fileBytes(command / "r200" / name))
          << name << " in round " << round;
    }
    std::size_t givenCount = 0;
    for ([[maybe_unused]] const auto& item :
         std::filesystem::directory_iterator(command / "r200")) {
      ++givenCount;
    }
    EXPECT_EQ(names.size(), givenCount) << "round " << round;
  }
}

}  // namespace
}  // namespace drvlib::testkit
