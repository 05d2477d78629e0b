// The two faces agree: for random and fuzzed libraries, the command line's
// test verdict agrees with what unpacking does, and the files it writes for
// a sound library are those the dialogue writes for the same library.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/command_line_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/round_trip.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;

// --- The equivalence of the two faces -------------------------------------

// A random library of the kind the fuzz target and the tests build: a few
// entries with names in any case, with blanks, with refused characters and
// device names, repeated names, bodies inside, across and past the end,
// lengths below the header and negative offsets now and then, and a file
// that is sometimes cut short.
std::string randomLibrary(std::mt19937& random) {
  const auto pick = [&](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  // Names that unpack, and now and then one that ends the run.
  static const std::vector<std::string> kNames = {
      "EPSON", "epson", "HPLJ", "hp lj", "A  B", "",        "        ",  "TOSH",
      "nul",   "r200",  "REP",  "\x82t", "~!@#", "\t\r\nx", "1234567890"};
  static const std::vector<std::string> kRefusedNames = {"X.Y", "A/B", "CON",
                                                         "..\\UP", "a:b"};
  LibraryBuilder builder;
  const int entries = pick(7);
  std::string bodies;
  const int bodySize = pick(300);
  for (int i = 0; i < bodySize; ++i)
    bodies.push_back(static_cast<char>(pick(256)));
  const int directoryEnd = 4 + 80 * entries;
  for (int i = 0; i < entries; ++i) {
    EntryFields fields;
    const std::vector<std::string>& names =
        pick(25) == 0 ? kRefusedNames : kNames;
    fields.name =
        names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))]
            .substr(0, 8);
    const int start = pick(bodySize + 1);
    fields.bodyOffset = directoryEnd + start;
    fields.driverLength =
        static_cast<std::uint16_t>(64 + pick(bodySize - start + 20));
    switch (pick(60)) {
      case 0:
        fields.driverLength = static_cast<std::uint16_t>(pick(64));
        break;
      case 1:
        fields.driverLength = 0x8000;
        break;
      case 2:
        fields.bodyOffset = -1 - pick(100);
        break;
      case 3:
        fields.bodyOffset = 2147483647;
        break;
      case 4:
        fields.bodyOffset = directoryEnd + bodySize + pick(50);
        break;
      default:
        break;
    }
    fields.carried = "\x01\x02\x03\x04\x05\x06";
    fields.shortText = "short " + std::to_string(i);
    fields.longText = std::string("long\x15text ") + std::to_string(pick(1000));
    builder.entry(fields);
  }
  if (pick(5) == 0) builder.entryCount(static_cast<std::uint16_t>(pick(9)));
  builder.body(bodies);
  std::string bytes = builder.bytes();
  if (pick(6) == 0)
    bytes.resize(
        static_cast<std::size_t>(pick(static_cast<int>(bytes.size()) + 1)));
  return bytes;
}

std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(item.path(), root).string();
    files[name] = item.is_directory() ? "<dir>" : *fileBytes(item.path());
  }
  return files;
}

// A random library with a few of its bytes changed at random, now and then
// cut or grown: headers and directories no builder would write.
std::string fuzzedLibrary(std::mt19937& random) {
  std::string bytes = randomLibrary(random);
  const auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(random() % n);
  };
  for (std::size_t i = 0, n = 1 + pick(6); i < n && !bytes.empty(); ++i) {
    bytes[pick(bytes.size())] = static_cast<char>(pick(256));
  }
  if (pick(4) == 0) bytes.append(pick(200), static_cast<char>(pick(256)));
  return bytes;
}

// -t finds every problem -x -c would meet and only those: a library -t
// passes unpacks with status 0 and, being sound, exactly as the dialogue
// unpacks it; one it fails unpacks with status 1 and reports.
TEST_F(CommandLine, TestAgreesWithUnpackingAndSoundLibrariesAreTheDialogues) {
  std::mt19937 random(20261224);
  const std::vector<std::string> arguments = {"-x",
                                              "-c",
                                              "-d",
                                              "r200",
                                              "--target=r200",
                                              "-o",
                                              "REP.LST",
                                              "--comma=REP.DTA",
                                              "--debug=REP.DBG",
                                              "TTTT.LBR"};
  int sound = 0;
  int unsound = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string library =
        round % 3 == 2 ? fuzzedLibrary(random) : randomLibrary(random);
    const fs::path dialogue = at("dialogue" + std::to_string(round));
    const fs::path commandLine = at("command" + std::to_string(round));
    for (const fs::path& place : {dialogue, commandLine}) {
      fs::create_directories(place / "r200");
      writeFileBytes(place / "TTTT.LBR", library);
    }
    const RunResult tested = runDrvlib(
        commandLine, "", RunOptions{.arguments = {"-t", "-q", "TTTT.LBR"}});
    const RunResult given =
        runDrvlib(commandLine, "", RunOptions{.arguments = arguments});
    ASSERT_EQ(tested.exitStatus, given.exitStatus)
        << "round " << round << "\n-t: " << tested.errorOutput
        << "-x -c: " << given.errorOutput;
    ASSERT_EQ(given.errorOutput.empty(), given.exitStatus == 0)
        << "round " << round << ": " << given.errorOutput;
    if (tested.exitStatus == 0) {
      ++sound;
      const RunResult asked = runDrvlib(
          dialogue, answerLines({"r200", "tttt", "rep", "y", "y", "y", "y"}));
      ASSERT_EQ(filesBelow(dialogue), filesBelow(commandLine))
          << "round " << round << "\n"
          << asked.output << given.errorOutput;
      ASSERT_EQ(asked.exitStatus, 0) << "round " << round;
    } else {
      ++unsound;
    }
    fs::remove_all(dialogue);
    fs::remove_all(commandLine);
  }
  // Both kinds were met often enough to mean something.
  EXPECT_GT(sound, 60);
  EXPECT_GT(unsound, 60);
}

// --- The round trip of --create ------------------------------------------

// For every library -t passes: in the plain layout, -j, -x and --create
// --from-json give it back byte for byte; in any layout, --create from its
// driver files gives a library that -t passes and that lists, describes
// and unpacks as it does, but for what the driver files cannot carry.
TEST_F(CommandLine, CreateGivesBackEverySoundLibrary) {
  std::mt19937 random(20270105);
  int plain = 0;
  int other = 0;
  for (int round = 0; round < 240; ++round) {
    const std::string library = round % 2 == 0   ? plainLibrary(random)
                                : round % 4 == 1 ? randomLibrary(random)
                                                 : fuzzedLibrary(random);
    const fs::path place = at("round" + std::to_string(round));
    fs::create_directories(place / "again");
    fs::create_directories(place / "D");  // -x makes none for no entry
    writeFileBytes(place / "TTTT.LBR", library);
    const auto drvlib = [&](std::vector<std::string> arguments) {
      return runDrvlib(place, "",
                       RunOptions{.arguments = std::move(arguments)});
    };
    if (drvlib({"-t", "-q", "TTTT.LBR"}).exitStatus != 0) {
      fs::remove_all(place);
      continue;
    }
    const std::string context = "round " + std::to_string(round);
    const RunResult json = drvlib({"-j", "TTTT.LBR"});
    writeFileBytes(place / "L.json", json.output);
    ASSERT_EQ(drvlib({"-x", "-c", "-d", "D", "TTTT.LBR"}).exitStatus, 0)
        << context;
    if (isPlain(library)) {
      ++plain;
      const RunResult made =
          drvlib({"--create", "N.LBR", "--from-json", "L.json", "D"});
      ASSERT_EQ(made.exitStatus, 0) << context << made.errorOutput;
      ASSERT_EQ(fileBytes(place / "N.LBR"), library) << context;
    } else {
      ++other;
    }
    std::vector<std::string> arguments = {"--create", "again/TTTT.LBR"};
    for (const std::string& name : driverFileNames(library)) {
      arguments.push_back("D/" + name);
    }
    if (arguments.size() == 2) {
      fs::remove_all(place);
      continue;
    }
    const RunResult made = drvlib(arguments);
    ASSERT_EQ(made.exitStatus, 0) << context << made.errorOutput;
    const fs::path again = place / "again";
    const auto againRun = [&](std::vector<std::string> args) {
      return runDrvlib(again, "", RunOptions{.arguments = std::move(args)});
    };
    ASSERT_EQ(againRun({"-t", "-q", "TTTT.LBR"}).exitStatus, 0) << context;
    ASSERT_EQ(againRun({"-x", "-c", "-d", "D", "TTTT.LBR"}).exitStatus, 0);
    EXPECT_EQ(filesBelow(again / "D"), filesBelow(place / "D")) << context;
    // The original as --create keeps it, beside the made one.
    fs::create_directories(place / "kept");
    writeFileBytes(place / "kept/TTTT.LBR", asCreated(library));
    const auto keptRun = [&](std::vector<std::string> args) {
      return runDrvlib(place / "kept", "",
                       RunOptions{.arguments = std::move(args)});
    };
    EXPECT_EQ(againRun({"-l", "TTTT.LBR"}).output,
              keptRun({"-l", "TTTT.LBR"}).output)
        << context;
    EXPECT_EQ(withoutOffsets(againRun({"-j", "TTTT.LBR"}).output),
              withoutOffsets(keptRun({"-j", "TTTT.LBR"}).output))
        << context;
    fs::remove_all(place);
  }
  // Both kinds were met often enough to mean something.
  EXPECT_GT(plain, 60);
  EXPECT_GT(other, 20);
}

}  // namespace
}  // namespace drvlib::testkit
