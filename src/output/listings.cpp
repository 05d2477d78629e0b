#include "output/listings.hpp"

namespace drvlib::output {

void writeCountLine(files::OpenFile& listing, LineBuffer& line,
                    std::int16_t entryCount, std::string_view libraryName) {
  line.clear();
  formatCountLine(line, entryCount, libraryName);
  listing.write(line, Step::kWriteCountLine);
}

void writeEntryLine(files::OpenFile& listing, LineBuffer& line,
                    const EntryLineData& data) {
  line.clear();
  formatEntryLine(line, data);
  listing.write(line, Step::kWriteEntryLine);
}

void writeCommaLine(files::OpenFile& commaListing, LineBuffer& line,
                    const EntryLineData& data) {
  line.clear();
  formatCommaLine(line, data);
  commaListing.write(line, Step::kWriteCommaLine);
}

void writeDebugLine(files::OpenFile& debugListing, LineBuffer& line,
                    const EntryLineData& data,
                    const library::DirectoryEntry& entry) {
  // The overflow ends the run before any byte of the line is written.
  const std::int16_t length =
      library::bodyLength(entry.driverLength(), Step::kFormDebugEnd);
  const std::int64_t bodyEnd =
      static_cast<std::int64_t>(entry.bodyOffset()) + length;
  line.clear();
  formatDebugLine(line, data, entry.bodyOffset(), entry.driverLength(),
                  bodyEnd);
  debugListing.write(line, Step::kWriteDebugLine);
}

void writeListingEnd(files::OpenFile& listing, LineBuffer& line) {
  line.clear();
  formatListingEnd(line);
  listing.write(line, Step::kWriteListingEnd);
}

}  // namespace drvlib::output
