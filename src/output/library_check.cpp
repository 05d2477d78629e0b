/*
 * Judges a library from its file size, its header's entry count and its directory entries, without
 * reading the driver bodies. judgeLibrary looks at the file as a whole; judgeEntries then adds to
 * the same verdict what is wrong with single entries and which of them would unpack to the same
 * file. The two lookups search that verdict by entry number. Findings are gathered as text and
 * flags and not thrown, so one entry can have several.
 */
#include "output/library_check.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "files/name_resolution.hpp"
#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::output {

namespace {

// Signed 64-bit copies keep the sums and differences with file sizes signed, so a negative result
// stays negative.
constexpr auto kHeaderSize = static_cast<std::int64_t>(library::kHeaderSize);
constexpr auto kEntrySize = static_cast<std::int64_t>(library::kEntrySize);
constexpr auto kDriverHeaderSize =
    static_cast<std::int64_t>(library::kDriverHeaderSize);

std::string bytesText(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// What the name rules make of the entry's file names: nothing when both
// files can be written; the file name of the driver file, as the host
// directory is searched for it, in `fileName`.
std::optional<std::string> nameProblem(const std::string& cleanName,
                                       std::string& fileName) {
  // Trimmed for the message only; the rules below are given the untrimmed name.
  const std::string shown(text::trimTrailingBlanks(cleanName));
  const std::string refused =
      "the name \"" + shown + "\" is refused as a file name";
  if (!isAcceptableDriverName(cleanName)) return refused;
  for (const char* extension : {".dvr", ".cod"}) {
    const files::Named named =
        files::resolveName(cleanName + extension, files::Access::kBinary).named;
    const auto* refusal = std::get_if<files::Refusal>(&named);
    // A device shows itself either as such or as a refusal with one of these two codes, so this
    // test must precede the general refusal below.
    if (std::holds_alternative<files::Device>(named) ||
        (refusal != nullptr &&
         (refusal->failure == FailureCode::kBadFileMode ||
          refusal->failure == FailureCode::kDeviceUnavailable))) {
      return "the name \"" + shown + "\" names a device";
    }
    if (refusal != nullptr) return refused;
    // Filled from the first extension, .dvr, and kept when .cod follows; the caller must pass an
    // empty string. Upper case makes names that differ only in case count as one file.
    if (fileName.empty()) {
      fileName = text::upperAscii(std::get<files::HostEntry>(named).name);
    }
  }
  return std::nullopt;
}

}  // namespace

// Entries without a problem are not recorded, so nullptr means that none was found. The pointer is
// lost when `entries` grows.
const EntryProblems* LibraryVerdict::problemsOf(
    std::int32_t entryNumber) const {
  for (const EntryProblems& problems : entries) {
    if (problems.entryNumber == entryNumber) return &problems;
  }
  return nullptr;
}

// Matches the later entry of a pair; asking for the earlier one finds nothing unless it also
// replaced a file itself.
const SameFile* LibraryVerdict::sameFileOf(std::int32_t entryNumber) const {
  for (const SameFile& same : sameFiles) {
    if (same.later == entryNumber) return &same;
  }
  return nullptr;
}

std::int32_t entriesInsideFile(std::int64_t fileSize, std::int16_t entryCount) {
  if (entryCount <= 0 || fileSize < kHeaderSize) return 0;
  // A partly present entry does not count: with 250 bytes and a count of 5, (250 - 4) / 80 gives
  // 3.
  const std::int64_t whole = (fileSize - kHeaderSize) / kEntrySize;
  return static_cast<std::int32_t>(std::min<std::int64_t>(whole, entryCount));
}

// The tests go from the most basic on, and the first that fails sets the text. A count of zero is
// accepted, as its directory ends with the header.
LibraryVerdict judgeLibrary(std::int64_t fileSize, std::int16_t entryCount) {
  LibraryVerdict verdict;
  const std::string notOne = "not a driver library, or cut short: ";
  if (fileSize < kHeaderSize) {
    verdict.notALibrary = notOne + "the file of " + bytesText(fileSize) +
                          " is shorter than its 4-byte header";
    return verdict;
  }
  if (entryCount < 0) {
    verdict.notALibrary = "not a driver library: its header gives " +
                          std::to_string(entryCount) + " entries";
    return verdict;
  }
  const std::int64_t directoryEnd = kHeaderSize + entryCount * kEntrySize;
  if (directoryEnd > fileSize) {
    verdict.notALibrary =
        notOne + "its header gives " + std::to_string(entryCount) +
        (entryCount == 1 ? " entry" : " entries") + ", a directory of " +
        bytesText(directoryEnd) + ", and the file holds " + bytesText(fileSize);
    // In the example of 250 bytes and 5 entries, the directory would end at 404, and entries 4 to
    // 5 are missing.
    verdict.firstMissing = entriesInsideFile(fileSize, entryCount) + 1;
    verdict.lastMissing = entryCount;
  }
  return verdict;
}

// Adds to `verdict` and clears nothing. The order of `entries` matters: of two with the same file,
// the one later in the span is taken as the one that replaces.
void judgeEntries(std::int64_t fileSize, std::span<const CheckedEntry> entries,
                  LibraryVerdict& verdict) {
  std::string cleanName;
  // The driver file's name of each entry that unpacks, the first entry to
  // unpack to it and its name.
  std::map<std::string, std::pair<std::int32_t, std::string>> firstOfFile;
  for (const CheckedEntry& checked : entries) {
    const library::DirectoryEntry& entry = checked.entry;
    library::cleanText(entry.driverName(), library::TextForm::kPlain,
                       cleanName);
    EntryProblems problems;
    problems.entryNumber = checked.entryNumber;
    problems.name = std::string(text::trimTrailingBlanks(cleanName));
    const std::int64_t driverLength = entry.driverLength();
    const std::int64_t bodyOffset = entry.bodyOffset();
    // Does not end the checks: a bad offset or name of the same entry is still reported.
    if (driverLength < kDriverHeaderSize) {
      problems.texts.push_back("the driver length " +
                               std::to_string(driverLength) +
                               " does not cover its 64-byte header");
      problems.readable = false;
    }
    if (bodyOffset < 0) {
      problems.texts.push_back("the body offset " + std::to_string(bodyOffset) +
                               " is negative");
      // Positions are 1-based, so the largest 32-bit offset would need a position one beyond that
      // range.
      problems.readable = false;
    } else if (bodyOffset == std::numeric_limits<std::int32_t>::max()) {
      problems.texts.push_back("the body offset " + std::to_string(bodyOffset) +
                               " lies past the largest position");
      // Reached only with a usable offset. A driver length of exactly 64 has no body and nothing
      // to measure.
      problems.readable = false;
    } else if (driverLength > kDriverHeaderSize) {
      const std::int64_t bodyLength = driverLength - kDriverHeaderSize;
      // An offset beyond the end gives a negative difference, held at 0. With a file of 1000
      // bytes, offset 900 and driver length 336, 100 of 272 bytes are there.
      const std::int64_t there =
          std::clamp<std::int64_t>(fileSize - bodyOffset, 0, bodyLength);
      if (there < bodyLength) {
        problems.texts.push_back(
            "the body runs past the end of the file: " + std::to_string(there) +
            " of " + bytesText(bodyLength) + " are there");
        // `readable` stays as it was, so a short body alone does not keep an entry from unpacking.
        problems.shortBody = true;
      }
    }
    // Must be new for each entry, because nameProblem fills it only when it is empty.
    std::string fileName;
    if (std::optional<std::string> refused = nameProblem(cleanName, fileName)) {
      problems.nameText = std::move(*refused);
    }
    problems.unpacks = problems.readable && problems.nameText.empty();
    if (problems.unpacks) {
      // Entries that do not unpack never enter the map, so they cannot be reported as replacing a
      // file or being replaced.
      const auto [first, added] = firstOfFile.try_emplace(
          fileName, problems.entryNumber, problems.name);
      if (!added) {
        // Each pair names the entry directly before it: if 1, 4 and 6 share a file, the pairs are
        // 1 with 4 and 4 with 6.
        verdict.sameFiles.push_back({first->second.first, first->second.second,
                                     problems.entryNumber, problems.name});
        // A third entry replaces the file of the second.
        first->second = {problems.entryNumber, problems.name};
      }
    }
    // Sharing a file is not a problem in this sense; it stands in `sameFiles` alone.
    if (!problems.texts.empty() || !problems.nameText.empty()) {
      verdict.entries.push_back(std::move(problems));
    }
  }
}

}  // namespace drvlib::output
