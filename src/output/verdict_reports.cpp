/*
 * Turns a verdict that is already filled in into English lines, without a line end or the
 * program's own prefix, which are left to the caller. entryShown and counted hold the wording that
 * several reports share: an entry with its name, and a number with its noun. Names and causes are
 * appended exactly as passed, so one that needs a printable form must have it before the call.
 */
#include "output/verdict_reports.hpp"

namespace drvlib::output {

namespace {

std::string entryShown(std::int32_t number, std::string_view name) {
  std::string shown = "entry " + std::to_string(number) + " (";
  shown.append(name).push_back(')');
  return shown;
}

// Only exactly 1 takes the singular, so 0 gives "0 drivers".
std::string counted(std::int64_t count, std::string_view one,
                    std::string_view many) {
  std::string text = std::to_string(count);
  text.push_back(' ');
  return text.append(count == 1 ? one : many);
}

}  // namespace

std::vector<std::string> libraryReports(std::string_view library,
                                        const LibraryVerdict& verdict) {
  std::vector<std::string> lines;
  const std::string prefix = std::string(library) + ": ";
  // Independent of the check below: a directory cut short can fill both and gives two lines, in
  // this order. With neither, the result is empty.
  if (!verdict.notALibrary.empty()) {
    lines.push_back(prefix + verdict.notALibrary);
  }
  // Entries are numbered from 1, so 0 stands for none missing. First 16 and last 29807 give
  // "entries 16 to 29807 lie"; 3 and 3 give "entry 3 lies".
  if (verdict.lastMissing != 0) {
    lines.push_back(
        prefix +
        (verdict.firstMissing == verdict.lastMissing
             ? "entry " + std::to_string(verdict.lastMissing) + " lies"
             : "entries " + std::to_string(verdict.firstMissing) + " to " +
                   std::to_string(verdict.lastMissing) + " lie") +
        " past the end of the file");
  }
  return lines;
}

std::string entryReport(std::string_view library,
                        const EntryProblems& problems) {
  std::string texts;
  for (const std::string& text : problems.texts) {
    // The separator goes before a text and only once something has been gathered, so none leads or
    // trails.
    if (!texts.empty()) texts.append("; ");
    texts.append(text);
  }
  // The name's problem is kept apart from the others and comes last; the same test lets it stand
  // alone without a leading "; ".
  if (!problems.nameText.empty()) {
    if (!texts.empty()) texts.append("; ");
    texts.append(problems.nameText);
  }
  std::string line(library);
  line.append(": ").append(entryShown(problems.entryNumber, problems.name));
  line.append(": ").append(texts);
  return line;
}

std::string sameFileReport(std::string_view library, const SameFile& same) {
  std::string line(library);
  line.append(": entries ")
      .append(std::to_string(same.earlier))
      .append(" (")
      .append(same.earlierName)
      .append(") and ")
      .append(std::to_string(same.later))
      .append(" (")
      .append(same.laterName)
      .append(") unpack to one file");
  return line;
}

std::string replacedFileReport(std::string_view file, const SameFile& same,
                               bool written) {
  std::string line(file);
  line.append(": ").append(entryShown(same.later, same.laterName));
  const std::string earlier = entryShown(same.earlier, same.earlierName);
  // The line is about the later entry in both cases; `written` only decides which of the two
  // entries' contents the file is said to hold.
  if (written) {
    line.append(" replaces the file of ").append(earlier);
  } else {
    line.append(" not written: the file of ")
        .append(earlier)
        .append(" is kept");
  }
  return line;
}

std::string testVerdict(std::string_view library, const LibraryVerdict& verdict,
                        std::int32_t entryCount) {
  std::string line(library);
  line.append(": ");
  // Must come before the other checks: a verdict read by force can carry damaged entries as well,
  // and those must not turn this line into "FAILED".
  if (!verdict.notALibrary.empty()) {
    return line.append(verdict.foreign ? "not a driver library"
                                       : "not a driver library, or cut short");
  }
  if (verdict.sound()) {
    return line.append("OK, ").append(counted(entryCount, "driver", "drivers"));
  }
  // Each part is added only when its list has something, so both can follow: "FAILED, 5 damaged
  // entries, 2 pairs of entries unpacking to one file".
  line.append("FAILED");
  if (!verdict.entries.empty()) {
    line.append(", ").append(
        counted(static_cast<std::int64_t>(verdict.entries.size()),
                "damaged entry", "damaged entries"));
  }
  if (!verdict.sameFiles.empty()) {
    line.append(", ").append(
        counted(static_cast<std::int64_t>(verdict.sameFiles.size()),
                "pair of entries unpacking to one file",
                "pairs of entries unpacking to one file"));
  }
  return line;
}

std::string unreadableVerdict(std::string_view library,
                              std::string_view cause) {
  std::string line(library);
  line.append(": cannot be read (").append(cause).push_back(')');
  return line;
}

// The failures are derived, not passed, so `sound` must count a subset of `libraries`: 3 and 1
// give "2 failed".
std::string testSummary(std::int32_t libraries, std::int32_t sound) {
  return counted(libraries, "library", "libraries") + ": " +
         std::to_string(sound) + " OK, " + std::to_string(libraries - sound) +
         " failed";
}

}  // namespace drvlib::output
