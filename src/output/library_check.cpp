#include "output/library_check.hpp"

#include <algorithm>

#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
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

}  // namespace

std::int32_t entriesInsideFile(std::int64_t fileSize, std::int16_t entryCount) {
  if (entryCount <= 0 || fileSize < kHeaderSize) return 0;
  const std::int64_t whole = (fileSize - kHeaderSize) / kEntrySize;
  return static_cast<std::int32_t>(std::min<std::int64_t>(whole, entryCount));
}

std::vector<StructureProblem> checkStructure(
    std::int64_t fileSize, std::int16_t entryCount,
    std::span<const CheckedEntry> entries) {
  std::vector<StructureProblem> problems;
  if (fileSize < kHeaderSize) {
    problems.push_back({0, "the file of " + bytesText(fileSize) +
                               " is shorter than its 4-byte header"});
    return problems;
  }
  if (entryCount < 0) {
    problems.push_back(
        {0, "the entry count " + std::to_string(entryCount) + " is negative"});
    return problems;
  }
  const std::int64_t directoryEnd = kHeaderSize + entryCount * kEntrySize;
  if (directoryEnd > fileSize) {
    problems.push_back({0, "the directory of " + std::to_string(entryCount) +
                               " entries needs " + bytesText(directoryEnd) +
                               ", the file holds " + bytesText(fileSize)});
  }
  std::string cleanName;
  for (const CheckedEntry& checked : entries) {
    const library::DirectoryEntry& entry = checked.entry;
    const std::int32_t number = checked.entryNumber;
    const std::int64_t driverLength = entry.driverLength();
    const std::int64_t bodyOffset = entry.bodyOffset();
    if (driverLength < kDriverHeaderSize) {
      problems.push_back({number, "the driver length " +
                                      std::to_string(driverLength) +
                                      " does not cover its 64-byte header"});
    }
    if (bodyOffset < 0) {
      problems.push_back(
          {number,
           "the body offset " + std::to_string(bodyOffset) + " is negative"});
    } else if (driverLength >= kDriverHeaderSize &&
               bodyOffset + driverLength - kDriverHeaderSize > fileSize) {
      problems.push_back(
          {number,
           "the body of " + bytesText(driverLength - kDriverHeaderSize) +
               " at offset " + std::to_string(bodyOffset) +
               " runs past the end of the file (" + bytesText(fileSize) + ")"});
    }
    library::cleanText(entry.driverName(), library::TextForm::kPlain,
                       cleanName);
    if (!isAcceptableDriverName(cleanName)) {
      problems.push_back(
          {number, "the name \"" +
                       std::string(text::trimTrailingBlanks(cleanName)) +
                       "\" is refused as a file name"});
    }
  }
  return problems;
}

}  // namespace drvlib::output
