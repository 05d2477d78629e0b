#include "output/listings.hpp"

namespace drvlib::output {

namespace {

// Room enough for any line of these texts: the numbers, separators, quotes
// and line end take fewer than 64 bytes.
constexpr std::size_t kMostAroundTexts = 64;

std::size_t mostOf(const EntryLineData& data) {
  return kMostAroundTexts + data.targetDir.size() + data.cleanName.size() +
         data.cleanShort.size() + data.cleanLong.size();
}

// The line formatted straight into the listing's block buffer where it
// takes one; otherwise into `line`, then written.
template <typename Format>
void writeLine(files::OpenFile& listing, LineBuffer& line, std::size_t most,
               Step step, Format format) {
  if (char* at = listing.lineSpace(most)) {
    LineCursor cursor{at};
    format(cursor);
    listing.takeLine(cursor.at, step);
    return;
  }
  line.clear();
  format(line);
  listing.write(line, step);
}

}  // namespace

void writeCountLine(files::OpenFile& listing, LineBuffer& line,
                    std::int16_t entryCount, std::string_view libraryName) {
  writeLine(listing, line, kMostAroundTexts + libraryName.size(),
            Step::kWriteCountLine,
            [&](auto& out) { formatCountLine(out, entryCount, libraryName); });
}

void writeEntryLine(files::OpenFile& listing, LineBuffer& line,
                    const EntryLineData& data) {
  writeLine(listing, line, mostOf(data), Step::kWriteEntryLine,
            [&](auto& out) { formatEntryLine(out, data); });
}

void writeCommaLine(files::OpenFile& commaListing, LineBuffer& line,
                    const EntryLineData& data) {
  writeLine(commaListing, line, mostOf(data), Step::kWriteCommaLine,
            [&](auto& out) { formatCommaLine(out, data); });
}

void writeDebugLine(files::OpenFile& debugListing, LineBuffer& line,
                    const EntryLineData& data,
                    const library::DirectoryEntry& entry) {
  // The overflow ends the run before any byte of the line is written.
  const std::int16_t length =
      library::bodyLength(entry.driverLength(), Step::kFormDebugEnd);
  const std::int64_t bodyEnd =
      static_cast<std::int64_t>(entry.bodyOffset()) + length;
  writeLine(debugListing, line, mostOf(data), Step::kWriteDebugLine,
            [&](auto& out) {
              formatDebugLine(out, data, entry.bodyOffset(),
                              entry.driverLength(), bodyEnd);
            });
}

void writeListingEnd(files::OpenFile& listing, LineBuffer& line) {
  writeLine(listing, line, kMostAroundTexts, Step::kWriteListingEnd,
            [&](auto& out) { formatListingEnd(out); });
}

}  // namespace drvlib::output
