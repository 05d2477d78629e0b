/*
 * Builds each listing as one string and leaves the writing to the caller. The long listing takes
 * two passes, because no line can be padded until the widest cell of each column is known: entries
 * first become rows of text, then the rows are measured and laid out. The names listing needs no
 * widths and appends directly, using the same name cleaning.
 */
#include "output/long_listing.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "library/cp437.hpp"
#include "library/text_cleaning.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::output {

namespace {

constexpr std::size_t kColumns = 7;
// The last column is never padded.
constexpr std::array<std::string_view, kColumns> kHeaders = {
    "Entry", "Name", "Driver", "Body", "Offset", "Short text", "Long text"};
// Matched to kHeaders by position; true marks the numeric columns, so that their digits line up.
constexpr std::array<bool, kColumns> kRightAligned = {true, false, true, true,
                                                      true, false, false};

// Characters on the screen: every code point of UTF-8 is one.
std::size_t widthOf(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped: C3 A9 is two bytes but counts as
    // one character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string cleanedName(const library::DirectoryEntry& entry) {
  std::string name;
  library::cleanText(entry.driverName(), library::TextForm::kPlain, name);
  return std::string(text::trimTrailingBlanks(name));
}

std::string countOf(std::int64_t count, std::string_view one,
                    std::string_view many) {
  // Only 1 takes the singular, so zero gives "0 entries".
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string longListing(std::span<const CheckedEntry> entries,
                        std::int16_t entryCount, bool chosen,
                        std::string_view lineEnd) {
  using Row = std::array<std::string, kColumns>;
  std::vector<Row> rows;
  rows.reserve(entries.size() + 1);
  // The header is an ordinary row, so its cells count towards the column widths too.
  rows.push_back({});
  std::copy(kHeaders.begin(), kHeaders.end(), rows.front().begin());
  std::int64_t bodyBytes = 0;
  for (const CheckedEntry& checked : entries) {
    const library::DirectoryEntry& entry = checked.entry;
    const std::int32_t bodyLength = entry.driverLength() - 64;
    // A driver length below 64 gives a negative body length. The row shows it as it is, but the
    // total takes it as 0: length 32 shows -32 and adds nothing.
    bodyBytes += std::max(bodyLength, 0);
    rows.push_back({std::to_string(checked.entryNumber), cleanedName(entry),
                    std::to_string(entry.driverLength()),
                    std::to_string(bodyLength),
                    std::to_string(entry.bodyOffset()),
                    library::storedText(entry.shortText()),
                    library::storedText(entry.longText())});
  }
  std::array<std::size_t, kColumns> widths{};
  for (const Row& row : rows) {
    for (std::size_t column = 0; column < kColumns; ++column) {
      widths[column] = std::max(widths[column], widthOf(row[column]));
    }
  }
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < kColumns; ++column) {
      // Cannot wrap below zero, since the width is the largest over these same rows.
      const std::size_t pad = widths[column] - widthOf(row[column]);
      if (column > 0) line.append("  ");
      if (kRightAligned[column]) line.append(pad, ' ');
      line.append(row[column]);
      if (!kRightAligned[column] && column + 1 < kColumns) {
        line.append(pad, ' ');
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.append(line).append(lineEnd);
  }
  const auto shown = static_cast<std::int64_t>(entries.size());
  // After "of" the noun follows the library's count, as in "1 of 6 entries".
  out.append(chosen ? std::to_string(shown) + " of " +
                          countOf(entryCount, "entry", "entries")
                    : countOf(shown, "entry", "entries"));
  out.append(", ").append(countOf(bodyBytes, "byte", "bytes"));
  out.append(" of bodies").append(lineEnd);
  return out;
}

std::string namesListing(std::span<const CheckedEntry> entries,
                         std::string_view lineEnd) {
  std::string out;
  for (const CheckedEntry& checked : entries) {
    out.append(cleanedName(checked.entry)).append(lineEnd);
  }
  return out;
}

}  // namespace drvlib::output
