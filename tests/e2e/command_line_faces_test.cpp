// The two faces agree: for random and fuzzed libraries, the command line's
// test verdict agrees with what unpacking does, and the files it writes for
// a sound library are those the dialogue writes for the same library.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "e2e/command_line_fixture.hpp"
#include "support/library_builder.hpp"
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

std::uint32_t le(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]))
             << (8 * i);
  }
  return value;
}

// A library in the plain layout: its header, its whole directory, then the
// bodies back to back in entry order, and nothing after them.
bool isPlain(const std::string& bytes) {
  if (bytes.size() < 4) return false;
  const auto count = static_cast<std::int16_t>(le(bytes, 2, 2));
  if (count < 0 || bytes.size() < 4 + 80 * static_cast<std::size_t>(count)) {
    return false;
  }
  std::size_t next = 4 + 80 * static_cast<std::size_t>(count);
  for (std::size_t at = 4; at < 4 + 80 * static_cast<std::size_t>(count);
       at += 80) {
    const auto length = static_cast<std::int16_t>(le(bytes, at + 16, 2));
    if (le(bytes, at + 8, 4) != next || length < 64) return false;
    next += static_cast<std::size_t>(length - 64);
  }
  return next == bytes.size();
}

// A library in the plain layout with every field drawn at random: names in
// any case, padded with NULs or blanks, any header word and reserved bytes,
// texts of any bytes; now and then a few bytes changed.
std::string plainLibrary(std::mt19937& random) {
  const auto pick = [&](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  static const std::vector<std::string> kNames = {
      "EPSON", "epson", "HP LJ   ", "A  B", "~!@#", "\t\r\nx", "\x82t",
      "r200",  "ABCDEFGH", " LEAD", "Tosh\0\0\0", "nul"};
  LibraryBuilder builder;
  builder.headerWord0(static_cast<std::uint16_t>(pick(65536)));
  const int entries = pick(6);
  std::int32_t offset = 4 + 80 * entries;
  std::string bodies;
  for (int i = 0; i < entries; ++i) {
    EntryFields fields;
    fields.name = kNames[static_cast<std::size_t>(pick(
        static_cast<int>(kNames.size())))];
    fields.reserved = static_cast<std::uint32_t>(random());
    const int bodySize = pick(120);
    fields.bodyOffset = offset;
    fields.driverLength = static_cast<std::uint16_t>(64 + bodySize);
    for (int j = 0; j < 6; ++j) fields.carried.push_back(static_cast<char>(pick(256)));
    for (int j = 0; j < 16; ++j) fields.shortText.push_back(static_cast<char>(pick(256)));
    for (int j = 0; j < 40; ++j) fields.longText.push_back(static_cast<char>(pick(256)));
    for (int j = 0; j < bodySize; ++j) bodies.push_back(static_cast<char>(pick(256)));
    offset += bodySize;
    builder.entry(fields);
  }
  builder.body(bodies);
  std::string bytes = builder.bytes();
  if (pick(3) == 0 && !bytes.empty()) {
    for (int i = 0, n = 1 + pick(4); i < n; ++i) {
      bytes[static_cast<std::size_t>(pick(static_cast<int>(bytes.size())))] =
          static_cast<char>(pick(256));
    }
  }
  return bytes;
}

// The entries' file names as -x writes them: the cleaned name upper-cased,
// trailing blanks dropped, ".DVR".
std::vector<std::string> driverFileNames(const std::string& library) {
  std::vector<std::string> names;
  const auto count = static_cast<std::int16_t>(le(library, 2, 2));
  for (std::size_t at = 4; at < 4 + 80 * static_cast<std::size_t>(count);
       at += 80) {
    std::string name;
    for (std::size_t i = 0; i < 8; ++i) {
      const char c = library[at + i];
      name.push_back(c >= 0x20 && c <= 0x7E ? static_cast<char>(std::toupper(c))
                                            : ' ');
    }
    name.erase(name.find_last_not_of(' ') + 1);
    names.push_back(name + ".DVR");
  }
  return names;
}

// What --create from driver files cannot keep of a library: the name bytes
// beyond the file name (upper case, blank-padded), the reserved bytes
// (zero), the header's first word (zero) and the layout (the offsets).
std::string asCreated(std::string library) {
  library[0] = library[1] = '\0';
  const auto count = static_cast<std::int16_t>(le(library, 2, 2));
  for (std::size_t at = 4; at < 4 + 80 * static_cast<std::size_t>(count);
       at += 80) {
    for (std::size_t i = 0; i < 8; ++i) {
      char& c = library[at + i];
      c = c >= 0x20 && c <= 0x7E ? static_cast<char>(std::toupper(c)) : ' ';
    }
    for (std::size_t i = 12; i < 16; ++i) library[at + i] = '\0';
  }
  return library;
}

std::string withoutOffsets(const std::string& json) {
  static const std::regex kOffsets(
      "\"(bodyOffset|bodyPosition)\":(-?[0-9]+|\"[0-9a-f]{8}\"),");
  return std::regex_replace(json, kOffsets, "");
}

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
      return runDrvlib(place, "", RunOptions{.arguments = std::move(arguments)});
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
