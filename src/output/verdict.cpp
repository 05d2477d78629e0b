#include "output/verdict.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/name_rules.hpp"
#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
#include "output/verdict_file_kind.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::output {

namespace {

constexpr auto kHeaderSize = static_cast<std::int64_t>(library::kHeaderSize);
constexpr auto kEntrySize = static_cast<std::int64_t>(library::kEntrySize);
constexpr auto kDriverHeaderSize =
    static_cast<std::int64_t>(library::kDriverHeaderSize);

std::string bytesText(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The text of a name's problem: built for the few entries that have one
// (kept out of the check that every entry meets).
[[gnu::noinline]] std::string nameProblemText(const std::string& cleanName,
                                              std::string_view what) {
  std::string text = "the name \"";
  text.append(text::trimTrailingBlanks(cleanName)).append("\" ");
  return text.append(what);
}

// What the name rules make of the entry's file names: nothing when both
// files can be written. A cleaned name is the whole 8-byte field, one
// character per byte; once it holds no dot, separator or refused
// character, each file name is one part, the name upper-cased behind a
// plain extension, which nothing but a device name stops. So the
// upper-cased name, `upperName`, tells the entries' files apart.
std::optional<std::string> nameProblem(const std::string& cleanName,
                                       files::NamePart& upperName) {
  if (!isAcceptableDriverName(cleanName)) {
    return nameProblemText(cleanName, "is refused as a file name");
  }
  upperName.name.resize(cleanName.size());
  for (std::size_t i = 0; i < cleanName.size(); ++i) {
    upperName.name[i] = text::upperAscii(cleanName[i]);
  }
  if (files::reservedDevice(upperName.name) != files::ReservedDevice::kNone) {
    return nameProblemText(cleanName, "names a device");
  }
  return std::nullopt;
}

// An entry that unpacks: its upper-cased name's eight characters as one
// number (equal numbers, one file), and where it stands among the entries.
struct Unpacking {
  std::uint64_t file = 0;
  std::size_t at = 0;
  bool operator<(const Unpacking& other) const {
    return file != other.file ? file < other.file : at < other.at;
  }
};

// Whether the 80 bytes of a first entry can be one: a name of printable
// ASCII padded with NULs, a driver length that covers its header, a body
// offset that is not negative. Eight bytes of other data pass the name's
// test about once in two thousand times.
bool looksLikeEntry(std::span<const std::uint8_t> raw) {
  library::DirectoryEntry entry;
  std::copy(raw.begin(), raw.end(), entry.raw.begin());
  for (const std::uint8_t byte : entry.driverName()) {
    if (byte != 0 && (byte < 0x20 || byte > 0x7e)) return false;
  }
  return entry.driverLength() >= kDriverHeaderSize && entry.bodyOffset() >= 0;
}

}  // namespace

const EntryProblems* LibraryVerdict::problemsOf(
    std::int32_t entryNumber) const {
  for (const EntryProblems& problems : entries) {
    if (problems.entryNumber == entryNumber) return &problems;
  }
  return nullptr;
}

const SameFile* LibraryVerdict::sameFileOf(std::int32_t entryNumber) const {
  for (const SameFile& same : sameFiles) {
    if (same.later == entryNumber) return &same;
  }
  return nullptr;
}

std::int32_t entriesInsideFile(std::int64_t fileSize, std::int16_t entryCount) {
  if (entryCount <= 0 || fileSize < kHeaderSize) return 0;
  const std::int64_t whole = (fileSize - kHeaderSize) / kEntrySize;
  return static_cast<std::int32_t>(std::min<std::int64_t>(whole, entryCount));
}

// The verdict on a file that is not a sound library, and why: the texts
// are built only for such a file.
[[gnu::noinline]] LibraryVerdict judgeUnsoundLibrary(
    std::int64_t fileSize, std::int16_t entryCount,
    std::span<const std::uint8_t> firstBytes) {
  LibraryVerdict verdict;
  const std::string notOne = "not a driver library, or cut short: ";
  if (fileSize < kHeaderSize) {
    verdict.notALibrary = notOne + "the file of " + bytesText(fileSize) +
                          " is shorter than its 4-byte header";
    return verdict;
  }
  const std::int64_t directoryEnd = kHeaderSize + entryCount * kEntrySize;
  const bool fits = entryCount >= 0 && directoryEnd <= fileSize;
  const bool firstEntryIsOne =
      firstBytes.size() < kHeaderSize + kEntrySize ||
      looksLikeEntry(firstBytes.subspan(kHeaderSize, kEntrySize));
  const std::optional<FileKind> kind = fileKindOf(firstBytes);
  if (kind && (kind->certain || !fits || !firstEntryIsOne)) {
    verdict.notALibrary = "not a driver library (it looks like ";
    verdict.notALibrary.append(kind->name).push_back(')');
    verdict.foreign = true;
    return verdict;
  }
  if (entryCount < 0) {
    verdict.notALibrary = "not a driver library: its header gives " +
                          std::to_string(entryCount) + " entries";
    verdict.foreign = true;
    return verdict;
  }
  if (fits) return verdict;
  if (!firstEntryIsOne) {
    verdict.notALibrary = "not a driver library";
    verdict.foreign = true;
    return verdict;
  }
  verdict.notALibrary =
      notOne + "its header gives " + std::to_string(entryCount) +
      (entryCount == 1 ? " entry" : " entries") + ", a directory of " +
      bytesText(directoryEnd) + ", and the file holds " + bytesText(fileSize);
  verdict.firstMissing = entriesInsideFile(fileSize, entryCount) + 1;
  verdict.lastMissing = entryCount;
  return verdict;
}

LibraryVerdict judgeLibrary(std::int64_t fileSize, std::int16_t entryCount,
                            std::span<const std::uint8_t> firstBytes) {
  // Sound: the header and the whole directory lie in the file, and its
  // first bytes are of no other kind of file, or of one that is not
  // certain while they hold a first entry.
  const std::int64_t directoryEnd = kHeaderSize + entryCount * kEntrySize;
  if (fileSize >= kHeaderSize && entryCount >= 0 && directoryEnd <= fileSize) {
    const std::optional<FileKind> kind = fileKindOf(firstBytes);
    if (!kind ||
        (!kind->certain &&
         (firstBytes.size() < kHeaderSize + kEntrySize ||
          looksLikeEntry(firstBytes.subspan(kHeaderSize, kEntrySize))))) {
      return {};
    }
  }
  return judgeUnsoundLibrary(fileSize, entryCount, firstBytes);
}

std::string shortBodyText(std::int64_t there, std::int64_t bodyLength) {
  return "the body runs past the end of the file: " + std::to_string(there) +
         " of " + bytesText(bodyLength) + " are there";
}

// Whether an entry's body lies whole in the file, where its header says:
// every entry of a sound library; the others are described by
// describeBody.
bool bodyInFile(std::int64_t fileSize, std::int64_t driverLength,
                std::int64_t bodyOffset) {
  return driverLength >= kDriverHeaderSize && bodyOffset >= 0 &&
         bodyOffset != std::numeric_limits<std::int32_t>::max() &&
         (driverLength == kDriverHeaderSize ||
          fileSize - bodyOffset >= driverLength - kDriverHeaderSize);
}

// What is wrong with an entry's driver length or body offset.
[[gnu::noinline]] void describeBody(std::int64_t fileSize,
                                    std::int64_t driverLength,
                                    std::int64_t bodyOffset,
                                    EntryProblems& problems) {
  if (driverLength < kDriverHeaderSize) {
    problems.texts.push_back("the driver length " +
                             std::to_string(driverLength) +
                             " does not cover its 64-byte header");
    problems.readable = false;
  }
  if (bodyOffset < 0) {
    problems.texts.push_back("the body offset " + std::to_string(bodyOffset) +
                             " is negative");
    problems.readable = false;
  } else if (bodyOffset == std::numeric_limits<std::int32_t>::max()) {
    problems.texts.push_back("the body offset " + std::to_string(bodyOffset) +
                             " lies past the largest position");
    problems.readable = false;
  } else if (driverLength > kDriverHeaderSize) {
    const std::int64_t bodyLength = driverLength - kDriverHeaderSize;
    const std::int64_t there =
        std::clamp<std::int64_t>(fileSize - bodyOffset, 0, bodyLength);
    if (there < bodyLength) {
      problems.texts.push_back(shortBodyText(there, bodyLength));
      problems.shortBody = true;
    }
  }
}

// The entries of one file, in entry order: each replaces the file of the
// one before it (a third entry, the file of the second). `unpacking` is
// sorted by file.
[[gnu::noinline]] void recordSameFiles(std::span<const CheckedEntry> entries,
                                       const std::vector<Unpacking>& unpacking,
                                       std::string& cleanName,
                                       LibraryVerdict& verdict) {
  const std::size_t before = verdict.sameFiles.size();
  for (std::size_t i = 1; i < unpacking.size(); ++i) {
    if (unpacking[i - 1].file != unpacking[i].file) continue;
    const CheckedEntry& earlier = entries[unpacking[i - 1].at];
    const CheckedEntry& later = entries[unpacking[i].at];
    SameFile same;
    same.earlier = earlier.entryNumber;
    library::cleanText(earlier.entry.driverName(), library::TextForm::kPlain,
                       cleanName);
    same.earlierName = text::trimTrailingBlanks(cleanName);
    same.later = later.entryNumber;
    library::cleanText(later.entry.driverName(), library::TextForm::kPlain,
                       cleanName);
    same.laterName = text::trimTrailingBlanks(cleanName);
    verdict.sameFiles.push_back(std::move(same));
  }
  std::sort(verdict.sameFiles.begin() + static_cast<std::ptrdiff_t>(before),
            verdict.sameFiles.end(), [](const SameFile& a, const SameFile& b) {
              return a.later < b.later;
            });
}

void judgeEntries(std::int64_t fileSize, std::span<const CheckedEntry> entries,
                  LibraryVerdict& verdict) {
  std::string cleanName;
  files::NamePart upperName{{}, "DVR", true};
  std::vector<Unpacking> unpacking;
  unpacking.reserve(entries.size());
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const CheckedEntry& checked = entries[at];
    const library::DirectoryEntry& entry = checked.entry;
    library::cleanText(entry.driverName(), library::TextForm::kPlain,
                       cleanName);
    EntryProblems problems;
    problems.entryNumber = checked.entryNumber;
    problems.name = std::string(text::trimTrailingBlanks(cleanName));
    const std::int64_t driverLength = entry.driverLength();
    const std::int64_t bodyOffset = entry.bodyOffset();
    if (!bodyInFile(fileSize, driverLength, bodyOffset)) {
      describeBody(fileSize, driverLength, bodyOffset, problems);
    }
    if (std::optional<std::string> refused =
            nameProblem(cleanName, upperName)) {
      problems.nameText = std::move(*refused);
    }
    problems.unpacks = problems.readable && problems.nameText.empty();
    if (problems.unpacks) {
      Unpacking one{0, at};
      std::memcpy(&one.file, upperName.name.data(),
                  std::min(sizeof one.file, upperName.name.size()));
      unpacking.push_back(one);
    }
    if (!problems.texts.empty() || !problems.nameText.empty()) {
      verdict.entries.push_back(std::move(problems));
    }
  }
  std::sort(unpacking.begin(), unpacking.end());
  const auto sameFile = [](const Unpacking& a, const Unpacking& b) {
    return a.file == b.file;
  };
  if (std::adjacent_find(unpacking.begin(), unpacking.end(), sameFile) !=
      unpacking.end()) {
    recordSameFiles(entries, unpacking, cleanName, verdict);
  }
}

}  // namespace drvlib::output
