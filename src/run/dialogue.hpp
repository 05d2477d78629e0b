// The seven questions, the answer rule, the normalisation of each answer and
// the file names derived from the answers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace drvlib::console {
class Console;
}

namespace drvlib::run {

// Each question is 58 characters, so that every answer starts in the same
// column.
inline constexpr std::array<std::string_view, 7> kQuestions = {
    "Enter target subdirectory (r200, r201, r220, ...) [r2xx]: ",
    "Enter Lotus Driver Library file name          [tttt.lbr]: ",
    "Enter output .lst name or press ENTER for screen  [con:]: ",
    "Want unpacked driver (*.dvr) files?                [y/N]? ",
    "Want separate code tail (*.cod) files?             [y/N]? ",
    "Want comma-delimited (*.dta) listing file?         [y/N]? ",
    "Want debug (*.dbg) listing file?                   [y/N]? ",
};
inline constexpr std::size_t kQuestionLength = 58;

inline constexpr std::string_view kRedoFromStart = "\r\nRedo from start\r\n";

struct RunSettings {
  std::string targetDir;
  std::string libraryName;
  std::string outputBase;
  std::string listingName;
  std::string commaListingName;  // formed only when asked for
  std::string debugListingName;  // formed only when asked for
  // "Y", "N" or the answer unchanged: only the exact value "Y" means yes.
  std::string wantDriverFiles;
  std::string wantCodeTails;
  std::string wantCommaListing;
  std::string wantDebugListing;
};

inline bool isYes(std::string_view answer) { return answer == "Y"; }

// The answer taken from one console line, or nothing when the line breaks
// the rule (it is then asked again).
std::optional<std::string> applyAnswerRule(std::string_view line);

std::string normaliseTargetDir(std::string answer);
std::string normaliseLibraryName(std::string_view answer);
// The output base; the listing name follows from it.
std::string normaliseOutputBase(std::string_view answer);
std::string listingNameFor(std::string_view answer, std::string_view base);
std::string normaliseYesNo(std::string answer);

// Asks, reads and applies the rule until a line is taken.
std::string askQuestion(console::Console& console, std::string_view question);

RunSettings runDialogue(console::Console& console);

}  // namespace drvlib::run
