// The verdict on an entry's name, against the whole name rules: what
// resolving NAME.dvr and NAME.cod for binary access gives, once the name
// holds no character refused in a driver name, for names that
// hold every byte value at every place, and the device names in their
// spellings.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "files/name_resolution.hpp"
#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
#include "output/verdict.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::output {
namespace {

using Name = std::array<std::uint8_t, 8>;

Name nameOf(std::string_view text) {
  Name name{};
  name.fill(' ');
  for (std::size_t i = 0; i < text.size() && i < name.size(); ++i) {
    name[i] = static_cast<std::uint8_t>(text[i]);
  }
  return name;
}

CheckedEntry entryNamed(std::int32_t number, const Name& name) {
  CheckedEntry checked{number, {}};
  std::copy(name.begin(), name.end(), checked.entry.raw.begin());
  // A body of nothing, right after the directory of two entries.
  checked.entry.raw[8] = 164;
  checked.entry.raw[16] = 64;
  return checked;
}

// What the name rules say of the name: "" when both files can be written,
// else the problem's text; the driver file's host name in `fileName`.
std::string byTheRules(const Name& name, std::string& fileName) {
  std::string clean;
  library::cleanText(name, library::TextForm::kPlain, clean);
  const std::string shown(text::trimTrailingBlanks(clean));
  const std::string refused =
      "the name \"" + shown + "\" is refused as a file name";
  if (!isAcceptableDriverName(clean)) return refused;
  for (const char* extension : {".dvr", ".cod"}) {
    const files::Named named =
        files::resolveName(clean + extension, files::Access::kBinary).named;
    const auto* refusal = std::get_if<files::Refusal>(&named);
    if (std::holds_alternative<files::Device>(named) ||
        (refusal != nullptr &&
         (refusal->failure == FailureCode::kBadFileMode ||
          refusal->failure == FailureCode::kDeviceUnavailable))) {
      return "the name \"" + shown + "\" names a device";
    }
    if (refusal != nullptr) return refused;
    if (fileName.empty()) {
      fileName = text::upperAscii(std::get<files::HostEntry>(named).name);
    }
  }
  return "";
}

// The name's verdict alone, and whether it is one file with `other`.
struct Judged {
  std::string problem;
  bool oneFile = false;
};

Judged judgedWith(const Name& name, const Name& other) {
  const std::vector<CheckedEntry> entries = {entryNamed(1, name),
                                             entryNamed(2, other)};
  LibraryVerdict verdict;
  judgeEntries(164, entries, verdict);
  Judged judged;
  if (const EntryProblems* problems = verdict.problemsOf(1)) {
    judged.problem = problems->nameText;
  }
  judged.oneFile = verdict.sameFileOf(2) != nullptr;
  return judged;
}

void expectAsTheRules(const Name& name, const Name& other) {
  std::string file;
  std::string otherFile;
  const std::string problem = byTheRules(name, file);
  const bool bothWritten =
      problem.empty() && byTheRules(other, otherFile).empty();
  const Judged judged = judgedWith(name, other);
  const std::string shown(name.begin(), name.end());
  EXPECT_EQ(judged.problem, problem) << shown;
  EXPECT_EQ(judged.oneFile, bothWritten && file == otherFile) << shown;
}

TEST(VerdictNames, EveryByteAtEveryPlace) {
  for (std::size_t place = 0; place < 8; ++place) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      Name name = nameOf("ABCDEFGH");
      name[place] = static_cast<std::uint8_t>(byte);
      expectAsTheRules(name, name);
      // The same letters in the other case, and another name.
      Name lower = name;
      for (std::uint8_t& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c + 32);
      }
      expectAsTheRules(name, lower);
      expectAsTheRules(name, nameOf("OTHER"));
    }
  }
}

TEST(VerdictNames, DeviceNamesAndBlanks) {
  for (const char* text :
       {"CON",  "con",  "Nul",  "AUX",  "PRN",   "COM1",    "com4",   "COM5",
        "LPT1", "lpt3", "LPT4", "CONS", "CON X", " CON",    "NULNUL", "",
        " ",    "A B",  "SCRN", "KYBD", "PIPE",  "CONSOLE", "LPT",    "COM"}) {
    expectAsTheRules(nameOf(text), nameOf(text));
    expectAsTheRules(nameOf(text), nameOf("con"));
  }
  // Control bytes clean to blanks: a name of them alone is all blanks.
  expectAsTheRules(Name{}, nameOf(""));
  Name con = nameOf("CON");
  con[3] = 0;
  expectAsTheRules(con, nameOf("CON"));
}

}  // namespace
}  // namespace drvlib::output
