#include "run/dialogue.hpp"

#include "breaks/break_check.hpp"
#include "console/console.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::run {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

using text::lowerAscii;
using text::upperAscii;

}  // namespace

// An empty answer and nothing are different results: a blank line is accepted as "", for which the
// callers put in a default, while nothing makes askQuestion ask again.
std::optional<std::string> applyAnswerRule(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  std::string answer;
  if (i < line.size() && line[i] == '"') {
    // Quoted: up to the next quote, or the end of the line without one.
    const std::size_t close = line.find('"', i + 1);
    const std::size_t end =
        close == std::string_view::npos ? line.size() : close;
    answer.assign(line.substr(i + 1, end - i - 1));
    // Past the closing quote, so that the check at the end sees only what follows it. Without a
    // closing quote the whole line is used up and cannot be refused.
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    // Unquoted: up to the first comma, trailing spaces (not tabs) removed.
    const std::size_t comma = line.find(',', i);
    const std::size_t end =
        comma == std::string_view::npos ? line.size() : comma;
    std::size_t last = end;
    while (last > i && line[last - 1] == ' ') --last;
    answer.assign(line.substr(i, last - i));
    // Stays on the comma rather than past it, so that even "a," has something left over and is
    // refused.
    i = end;
  }
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size()) return std::nullopt;
  return answer;
}

std::string normaliseTargetDir(std::string answer) {
  if (answer.empty()) return "r2xx";
  return answer;
}

std::string normaliseLibraryName(std::string_view answer) {
  std::string name = upperAscii(answer.empty() ? "tttt" : answer);
  // The search comes after the upper-casing, so ".lbr" counts too, and it looks anywhere in the
  // name: "a.lbrx" gets nothing added, while "drivers.lb" becomes DRIVERS.LB.LBR.
  if (name.find(".LBR") == std::string::npos) name += ".LBR";
  return name;
}

std::string normaliseOutputBase(std::string_view answer) {
  std::string base = upperAscii(answer);
  return base.empty() ? std::string("CON") : base;
}

std::string listingNameFor(std::string_view answer, std::string_view base) {
  // Tests the answer itself, not the base: ENTER gives CON, but a typed "con" has the same base
  // and gives CON.lst.
  if (answer.empty()) return "CON";
  return std::string(base) + ".lst";
}

// The answers are returned as new strings rather than assigned into
// `answer`: GCC 12 reports a false -Wrestrict for assigning a literal into a
// std::string at -O2 and above.
std::string normaliseYesNo(std::string answer) {
  if (answer.empty()) return "N";
  const char first = lowerAscii(answer[0]);
  if (first == 'y') return "Y";
  if (first == 'n') return "N";
  return answer;
}

std::string askQuestion(console::Console& console, std::string_view question) {
  for (;;) {
    checkBreak();
    console.writeQuestionText(question);
    const std::string line = console.readAnswerLine(question);
    if (std::optional<std::string> answer = applyAnswerRule(line)) {
      return std::move(*answer);
    }
    console.writeQuestionText(kRedoFromStart);
  }
}

RunSettings runDialogue(console::Console& console) {
  RunSettings settings;
  auto ask = [&](std::size_t index) {
    std::string answer = askQuestion(console, kQuestions[index]);
    checkBreak();
    return answer;
  };
  settings.targetDir = normaliseTargetDir(ask(0));
  settings.libraryName = normaliseLibraryName(ask(1));
  // Kept as typed because listingNameFor must still tell an empty answer from a typed one.
  const std::string output = ask(2);
  settings.outputBase = normaliseOutputBase(output);
  settings.listingName = listingNameFor(output, settings.outputBase);
  settings.wantDriverFiles = normaliseYesNo(ask(3));
  settings.wantCodeTails = normaliseYesNo(ask(4));
  settings.wantCommaListing = normaliseYesNo(ask(5));
  settings.wantDebugListing = normaliseYesNo(ask(6));
  if (isYes(settings.wantCommaListing)) {
    settings.commaListingName = settings.outputBase + ".dta";
  }
  if (isYes(settings.wantDebugListing)) {
    settings.debugListingName = settings.outputBase + ".dbg";
  }
  return settings;
}

}  // namespace drvlib::run
